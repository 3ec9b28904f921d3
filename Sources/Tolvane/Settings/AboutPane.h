#pragma once

// The About pane: the brand lockup, the versions of the application and of the backend tool,
// a byline, and the two licence texts shipped with the application.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/Bridge/BundledResources.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"

namespace tolvane {

class TSheetStage;
class TolvaneStore;
class TText;

enum class AboutDocument { licenses, notices };

namespace AboutDocuments {
QString resource(AboutDocument document);  // "Terminal-Licenses", "THIRD_PARTY_NOTICES"
QString title(AboutDocument document);     // "Licenses", "Third-party notices"
// The shipped text from `folder`, or a sentence naming where it should be.
QString text(AboutDocument document, const std::string& folder = BundledResources::root());
}  // namespace AboutDocuments

class AboutTextSheet : public TSheet {
    Q_OBJECT
public:
    AboutTextSheet(AboutDocument document, std::function<void()> dismiss, const std::string& folder,
                   QWidget* parent = nullptr);
};

class AboutPane : public QWidget {
    Q_OBJECT
public:
    // The backend version follows `store` (none: only the carried tool's version is known).
    explicit AboutPane(TolvaneStore* store, BundleInfo bundle = BundleInfo::main(),
                       std::function<QWidget*(QWidget*)> lockup = {}, std::string folder = BundledResources::root(),
                       QWidget* parent = nullptr);
    ~AboutPane() override;

    // "Tolvane 1.2 · CLI 1.0", with "Development" and "—" for missing versions. The CLI's
    // version is the one the running tool reports, as General shows it; before it has
    // reported one, the version of the tool the application carries.
    static QString versionLine(const BundleInfo& bundle, const std::string& runningCLI = {});
    TText* versionText() const { return version_; }
    void open(AboutDocument document);
    void close();
    std::optional<AboutDocument> document() const { return document_; }
    TSheetStage* stage() const { return stage_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BundleInfo bundle_;
    std::string folder_;
    TText* version_ = nullptr;
    std::optional<AboutDocument> document_;
    QPointer<TSheetStage> stage_;
};

}  // namespace tolvane
