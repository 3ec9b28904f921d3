/*
 * Shows the version line and opens either of two licence texts in a sheet. The constructor builds
 * the text, the two link buttons and a sheet stage; a link runs open(), which moves the stage onto
 * the top-level window and presents an AboutTextSheet whose dismiss callback runs close().
 * document_ names the open text from open() until close(). The stage is kept between openings and
 * may by then belong to the window, so resizing and destruction both check its parent first.
 */
#include "Tolvane/Settings/AboutPane.h"

#include <QFile>
#include <QHBoxLayout>
#include <QStringDecoder>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace AboutDocuments {

QString resource(AboutDocument document) {
    return document == AboutDocument::licenses ? QStringLiteral("Terminal-Licenses")
                                               : QStringLiteral("THIRD_PARTY_NOTICES");
}

QString title(AboutDocument document) {
    return document == AboutDocument::licenses ? QStringLiteral("Licenses") : QStringLiteral("Third-party notices");
}

// An empty folder, a file that won't open and bytes that aren't valid UTF-8 all give the same
// fallback sentence, so the caller needs no error handling. A file that is merely empty counts as
// success and gives an empty string.
QString text(AboutDocument document, const std::string& folder) {
    const QString fallback = QStringLiteral("See app/Resources/") + resource(document) + QStringLiteral(".txt");
    if (folder.empty()) return fallback;
    QFile file(q(folder) + QLatin1Char('/') + resource(document) + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly)) return fallback;
    const QByteArray bytes = file.readAll();
    // The stateful decoder remembers bad input, which QString::fromUtf8 would silently turn into
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(bytes);
    if (decoder.hasError()) return fallback;
    return decoded;
}

}  // namespace AboutDocuments

// Both immediately called lambdas run while the base class is being initialised, so capturing the
// parameters by reference is sound. Esc-style cancelling through onCancel and the Close button
// share the one dismiss callback, so either way out leaves the owner in the same state.
AboutTextSheet::AboutTextSheet(AboutDocument document, std::function<void()> dismiss, const std::string& folder,
                               QWidget* parent)
    : TSheet(
          AboutDocuments::title(document), {.width = TSheetWidth::wide, .onCancel = dismiss},
          [&] {
              auto* text = new QTextEdit;
              text->setReadOnly(true);
              text->setPlainText(AboutDocuments::text(document, folder));
              text->setFont(tolvane::font(TType::monoCaption));
              text->setFrameShape(QFrame::NoFrame);
              text->setMinimumHeight(240);
              text->setObjectName(QStringLiteral("aboutText"));
              return text;
          }(),
          [&] {
              auto* footer = new QWidget;
              auto* line = new QHBoxLayout(footer);
              line->setContentsMargins(0, 0, 0, 0);
              line->addStretch(1);
              line->addWidget(
                  new TButton(QStringLiteral("Close"),
                              {.kind = TButtonKind::secondary, .size = TButtonSize::md, .key = QStringLiteral("⎋")},
                              dismiss, footer));
              return footer;
          }(),
          parent) {}

QString AboutPane::versionLine(const BundleInfo& bundle, const std::string& runningCLI) {
    // The running tool's version wins over the carried one: running "1.3" with "1.2" in the bundle
    // gives "CLI 1.3", an empty running version gives "CLI 1.2", and with neither it gives "CLI
    // —".
    const std::string cli = !runningCLI.empty() ? runningCLI : AppIdentity::bundledCLIVersion(bundle).value_or("—");
    return QStringLiteral("Tolvane ") + q(AppIdentity::version(bundle).value_or("Development")) +
           QStringLiteral(" · CLI ") + q(cli);
}

AboutPane::AboutPane(TolvaneStore* store, BundleInfo bundle, std::function<QWidget*(QWidget*)> lockup,
                     std::string folder, QWidget* parent)
    : QWidget(parent), bundle_(std::move(bundle)), folder_(std::move(folder)) {
    const double zf = z();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(16 * zf));
    auto* identity = new QVBoxLayout;
    identity->setSpacing(int(4 * zf));
    if (lockup) {
        identity->addWidget(lockup(this), 0, Qt::AlignLeft);
        identity->addSpacing(int(12 * zf));
    }
    // Without a store the empty string makes versionLine() fall back to the carried tool's
    // version.
    version_ = new TText(versionLine(bundle_, store ? store->cliVersion() : std::string()), TType::small,
                         P::TokenName::text2, 1, this);
    version_->setObjectName(QStringLiteral("aboutVersion"));
    identity->addWidget(version_);
    if (store) {
        connect(store, &TolvaneStore::changed, this, [this, store](TolvaneStore::Field field) {
            if (field == TolvaneStore::Field::cliVersion) version_->setText(versionLine(bundle_, store->cliVersion()));
        });
    }
    identity->addWidget(
        new TText(QStringLiteral("Made by the Tolvane developers."), TType::caption, P::TokenName::text3, 1, this));
    column->addLayout(identity);
    auto* links = new QHBoxLayout;
    links->setSpacing(int(16 * zf));
    for (AboutDocument document : {AboutDocument::licenses, AboutDocument::notices}) {
        const QString title = AboutDocuments::title(document);
        // The handler copies document, because the loop variable is gone by the time the button is
        // clicked.
        links->addWidget(new TButton(
            title,
            {.kind = TButtonKind::link, .size = TButtonSize::md, .help = QStringLiteral("Read ") + title.toLower()},
            [this, document] { open(document); }, this));
    }
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(1);
    stage_ = new TSheetStage(this);
}

void AboutPane::open(AboutDocument document) {
    document_ = document;
    // The sheet covers the whole settings window when the pane sits inside one.
    QWidget* host = window() ? window() : this;
    // QWidget::setParent() hides the widget it moves, which is why show() has to follow below;
    // raise() then puts the stage above the window's other children.
    if (stage_->parentWidget() != host) stage_->setParent(host);
    stage_->setGeometry(host->rect());
    stage_->present(new AboutTextSheet(
        document, [this] { close(); }, folder_));
    stage_->show();
    stage_->raise();
}

AboutPane::~AboutPane() {
    // The stage may sit on the window while a sheet is open: it goes with the pane.
    if (stage_ && stage_->parentWidget() != this) delete stage_.data();
}

void AboutPane::close() {
    document_.reset();
    if (stage_) stage_->present(nullptr);
}

void AboutPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // rect() is in the pane's own coordinates, so it fits the stage only while the pane is its
    // parent.
    if (stage_ && stage_->parentWidget() == this) stage_->setGeometry(rect());
}

}  // namespace tolvane

#include "moc_AboutPane.cpp"
