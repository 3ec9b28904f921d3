/*
 * Edits one ModelSelection through a model popup, an effort control and a context field, and shows
 * the model's window below them. A user edit goes from the child widget into selection_, then
 * through refresh(), which derives the effort list, window caption and Codex note from the roster
 * entry, and leaves as `edited`. An owner's change runs the other way: setSelection stores it
 * first and then pushes it into the widgets. The caption rebuilds its whole body when its model or
 * editing state changes, so its child pointers last only until the next rebuild.
 */
#include "Tolvane/Models/ModelControls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Models/ModelPopup.h"

namespace tolvane {

namespace {

// Doubles as a switch: a ModelControls whose default label equals this text shows "Keep" for
// effort and leaves "auto" out of the context placeholder. A caller that spells the label
// differently gets the other variant.
const QString keepCurrent = QStringLiteral("Keep current");

// Installs the layout on `w` itself. The spacing is multiplied by z() and cut to whole pixels, so
// 4 at a factor of 1.3 gives 5.
QVBoxLayout* column(QWidget* w, double spacing) {
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(int(spacing * z()));
    return c;
}

// A caption above its control, 4 pt apart.
QWidget* labelled(const QString& label, QWidget* content, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* c = column(block, 4);
    c->addWidget(new TLabel(label, {}, block));
    // The popup and the effort control are created without a parent; from here on the block owns
    // them.
    content->setParent(block);
    c->addWidget(content);
    return block;
}

}  // namespace

WindowCaption::WindowCaption(std::optional<ModelEntry> model, bool onlyAssumed, std::function<void(std::int64_t)> onSet,
                             QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onlyAssumed_(onlyAssumed), onSet_(std::move(onSet)) {
    // The outer layout has to exist before the first rebuild(), which ends by adding the body to
    // layout(). It stays for the widget's lifetime while bodies come and go.
    column(this, 0);
    rebuild();
}

void WindowCaption::setModel(std::optional<ModelEntry> model) {
    // ModelControls::refresh() passes the entry again on each context edit. Returning early for an
    // equal model keeps an open editor, with its focus and cursor, from being torn down.
    if (model == model_) return;
    model_ = std::move(model);
    rebuild();
}

QString WindowCaption::caption() const { return ModelMenus::windowCaption(model_, onlyAssumed_).value_or(QString()); }

// text_ is left alone, so closing and reopening the editor brings back what was typed.
void WindowCaption::setEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    rebuild();
}

void WindowCaption::setText(const QString& text) {
    text_ = text;
    // The field's textChanged leads back here, and the comparison ends that loop. It also spares
    // the cursor a needless reset while the user types.
    if (field_ && field_->text() != text) field_->setText(text);
    if (commit_) commit_->setEnabled(ModelMenus::wholeNumber(text_).has_value());
}

void WindowCaption::commit() {
    // Parsed again because Enter in the field gets here through onSubmit, without passing the Set
    // button and its enabled state.
    const auto value = ModelMenus::wholeNumber(text_);
    if (!value) return;
    if (onSet_) onSet_(*value);
    setEditing(false);
}

void WindowCaption::rebuild() {
    if (body_) {
        body_->hide();
        // A rebuild can start from a click on a button inside this body or from Enter in its
        // field. Deleting at once would destroy the sender within its own handler, so the body is
        // hidden now and deleted by the event loop.
        body_->deleteLater();
    }
    // Cleared before the early return below, so that with no caption to show, setText() and the
    // button accessors find null and not widgets waiting for deletion.
    body_ = nullptr;
    line_ = nullptr;
    setWindow_ = nullptr;
    field_ = nullptr;
    commit_ = nullptr;
    const auto text = ModelMenus::windowCaption(model_, onlyAssumed_);
    setVisible(text.has_value());
    if (!text) return;
    body_ = new QWidget(this);
    auto* c = column(body_, 4);
    auto* row = new QHBoxLayout;
    row->setSpacing(int(6 * z()));
    line_ = new TText(*text, TType::caption, P::TokenName::text2, 1, body_);
    row->addWidget(line_);
    // Dereferencing model_ relies on the return above: windowCaption() gives no text without a
    // model. The link appears only if the window is assumed and there is a callback to receive the
    // real one.
    if (ModelMenus::assumedWindow(*model_) && onSet_) {
        TButton::Options o;
        o.kind = TButtonKind::link;
        o.size = TButtonSize::sm;
        o.help = QStringLiteral("Record the real context window for this model");
        setWindow_ = new TButton(
            QStringLiteral("Set window\u2026"), o, [this] { setEditing(!editing_); }, body_);
        row->addWidget(setWindow_);
    }
    row->addStretch(1);
    c->addLayout(row);
    if (editing_) {
        auto* edit = new QHBoxLayout;
        edit->setSpacing(int(8 * z()));
        TFieldOptions fo;
        fo.placeholder = QStringLiteral("tokens");
        fo.mono = true;
        fo.onSubmit = [this] { commit(); };
        field_ = new TField(fo, body_);
        field_->setMaximumWidth(160);
        // Filled before the signal is connected, so restoring the text does not run setText().
        field_->setText(text_);
        connect(field_, &TField::textChanged, this, [this](const QString& t) { setText(t); });
        edit->addWidget(field_);
        TButton::Options o;
        o.kind = TButtonKind::secondary;
        o.size = TButtonSize::sm;
        o.key = QStringLiteral("\u23CE");
        commit_ = new TButton(
            QStringLiteral("Set"), o, [this] { commit(); }, body_);
        commit_->setEnabled(ModelMenus::wholeNumber(text_).has_value());
        edit->addWidget(commit_);
        edit->addStretch(1);
        c->addLayout(edit);
    }
    layout()->addWidget(body_);
}

ModelControls::ModelControls(ModelSelection selection, Options options, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), options_(std::move(options)) {
    auto* c = column(this, 12);
    const bool keep = options_.defaultLabel == keepCurrent;
    ModelPopupInput in;
    in.model = selection_.model;
    in.provider = selection_.provider;
    in.models = options_.models;
    in.runtime = options_.runtime;
    in.defaultLabel = options_.defaultLabel;
    in.defaultDetail = options_.defaultDetail;
    popup_ = new ModelPopup(in, TButtonSize::md);
    c->addWidget(labelled(QStringLiteral("Model"), popup_, this));
    effort_ = new EffortControl(selection_.effort, {}, keep ? QStringLiteral("Keep") : QStringLiteral("Default"));
    c->addWidget(labelled(QStringLiteral("Effort"), effort_, this));

    auto* contextBlock = new QWidget(this);
    auto* cc = column(contextBlock, 4);
    TFieldOptions fo;
    fo.label = QStringLiteral("Context");
    fo.mono = true;
    fo.placeholder = keep ? QStringLiteral("70% \u00B7 700K") : QStringLiteral("70% \u00B7 700K \u00B7 auto");
    fo.info = QStringLiteral(
        "Refresh the conversation at this many tokens, or at this share of the model's window. "
        "\u201Cauto\u201D lets the runtime compact on its own.");
    context_ = new TField(fo, contextBlock);
    context_->setText(QString::fromStdString(selection_.context));
    cc->addWidget(context_);
    std::function<void(std::int64_t)> onSet;
    // Reads selection_.model when the number is committed, so the window is recorded for the model
    // chosen then and not the one present at construction.
    if (options_.onSetWindow) onSet = [this](std::int64_t tokens) { options_.onSetWindow(selection_.model, tokens); };
    // Starts without a model and therefore hidden; the refresh() that ends this constructor
    // supplies the entry.
    caption_ = new WindowCaption(std::nullopt, false, onSet, contextBlock);
    cc->addWidget(caption_);
    note_ =
        new TText(QStringLiteral("Codex compacts on its own"), TType::caption, P::TokenName::text2, 1, contextBlock);
    cc->addWidget(note_);
    c->addWidget(contextBlock);

    // Connected after the initial values are in place, so construction itself emits no `edited`
    // from these handlers.
    connect(popup_, &ModelPopup::edited, this, &ModelControls::modelEdited);
    connect(effort_, &EffortControl::edited, this, [this] {
        selection_.effort = effort_->effort();
        Q_EMIT edited();
    });
    connect(context_, &TField::textChanged, this, [this](const QString& text) {
        // setSelection() stores the new context before writing it to the field, so the echo
        // arrives equal and stops here without emitting `edited`.
        if (text.toStdString() == selection_.context) return;
        selection_.context = text.toStdString();
        refresh();
        Q_EMIT edited();
    });
    refresh();
}

// Returns a copy, because a pointer into options_.models would dangle once setModels() replaces
// the list.
std::optional<ModelEntry> ModelControls::currentEntry() const {
    const ModelEntry* e = ModelMenus::entry(options_.models, selection_.model, selection_.provider);
    return e ? std::optional(*e) : std::nullopt;
}

bool ModelControls::showsCodexNote() const { return options_.runtime == "codex" && selection_.context.empty(); }

void ModelControls::setSelection(const ModelSelection& selection) {
    // Must come before the widgets are updated: the context handler compares the field with
    // selection_ to tell an owner's change from a user's.
    selection_ = selection;
    popup_->setChoice(selection_.model, selection_.provider);
    effort_->setEffort(selection_.effort);
    if (context_->text().toStdString() != selection_.context)
        context_->setText(QString::fromStdString(selection_.context));
    refresh();
}

void ModelControls::setModels(std::vector<ModelEntry> models) {
    // Copied here before the parameter is moved into the popup; both need the same list for their
    // lookups to agree.
    options_.models = models;
    popup_->setModels(std::move(models));
    refresh();
}

void ModelControls::modelEdited() {
    // Compared before selection_.model is overwritten, or the change could no longer be seen. A
    // change of provider alone does not count, and a popup without a provider leaves the stored
    // one as it is.
    const bool modelChanged = popup_->model() != selection_.model;
    selection_.model = popup_->model();
    if (popup_->provider()) selection_.provider = *popup_->provider();
    // A model that does not accept the chosen effort drops it.
    if (modelChanged && !selection_.effort.empty()) {
        // With efforts "low" and "high", a chosen "max" is cleared. An id the roster lacks, or an
        // entry without an effort list, gives nothing to check against, so the effort stays.
        const ModelEntry* e = ModelMenus::entry(options_.models, selection_.model, selection_.provider);
        if (e && e->efforts) {
            const auto& efforts = *e->efforts;
            if (std::find(efforts.begin(), efforts.end(), selection_.effort) == efforts.end())
                selection_.effort.clear();
        }
    }
    effort_->setEffort(selection_.effort);
    refresh();
    Q_EMIT edited();
}

void ModelControls::refresh() {
    const auto entry = currentEntry();
    // An unknown model or one without an effort list passes an empty list, which also removes the
    // efforts of the model shown before.
    effort_->setEfforts(entry && entry->efforts ? *entry->efforts : std::vector<std::string>{});
    caption_->setModel(entry);
    note_->setVisible(showsCodexNote());
}

}  // namespace tolvane

#include "moc_ModelControls.cpp"
