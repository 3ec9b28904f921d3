#pragma once

// The model popup (roster menu, hidden switch, typed id) and the effort control.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/Models/ModelMenus.h"

namespace tolvane {

class TField;
class TPopup;
class TSegmented;

// Shows the current model by its display name and offers the runtime's roster. Edits go to
// `model()` and `provider()` and are announced by `edited`.
class ModelPopup : public QWidget {
    Q_OBJECT
public:
    // `input.provider` absent: the popup edits the runtime's own models only.
    ModelPopup(ModelPopupInput input, TButtonSize size = TButtonSize::md, QWidget* parent = nullptr);

    const std::string& model() const { return in_.model; }
    const std::optional<std::string>& provider() const { return in_.provider; }
    // From the owner, without `edited`.
    void setChoice(std::string model, std::optional<std::string> provider);
    void setModels(std::vector<ModelEntry> models);

    // Acts on a menu item as choosing it does.
    void choose(const QString& id);
    // Ends the typed-id mode.
    void finishCustom();
    bool custom() const { return custom_; }
    bool showHidden() const { return in_.showHidden; }
    std::vector<TMenuItem> items() const { return ModelMenus::items(in_); }
    TPopup* popup() const { return popup_; }
    TField* customField() const { return field_; }

Q_SIGNALS:
    void edited();

private:
    void rebuild();

    ModelPopupInput in_;
    TButtonSize size_;
    bool custom_ = false;
    TPopup* popup_ = nullptr;
    TField* field_ = nullptr;
    QWidget* body_ = nullptr;
};

// The efforts of the chosen model plus a default: segments, or a popup when there are many.
class EffortControl : public QWidget {
    Q_OBJECT
public:
    EffortControl(std::string effort, std::vector<std::string> efforts, QString defaultLabel,
                  TButtonSize size = TButtonSize::md, bool compact = false, QWidget* parent = nullptr);

    const std::string& effort() const { return effort_; }
    void setEffort(std::string effort);
    void setEfforts(std::vector<std::string> efforts);
    // What a reader hears the control named; "Effort" when empty.
    void setName(QString name);
    void choose(const std::string& effort);
    const std::vector<TSegment>& segments() const { return segments_; }
    TPopup* popup() const { return popup_; }
    TSegmented* segmented() const { return segmented_; }

Q_SIGNALS:
    void edited();

private:
    void rebuild();

    std::string effort_;
    std::vector<std::string> efforts_;
    QString name_;
    QString defaultLabel_;
    TButtonSize size_;
    bool compact_;
    std::vector<TSegment> segments_;
    TPopup* popup_ = nullptr;
    TSegmented* segmented_ = nullptr;
    QWidget* body_ = nullptr;
};

}  // namespace tolvane
