/*
 * Builds two controls that hold a choice and swap in a new child widget when that choice changes.
 * Each setter or user action updates the members and calls rebuild(), which makes the child from
 * the current state and hands it to swapBody(). What the user does comes back through choose() and
 * is announced by edited(), while values set by the owner are not. The model control has a second
 * form, a text field, in which every change of the text is stored and announced at once.
 */
#include "Tolvane/Models/ModelPopup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

// Without margins and spacing the wrapper adds no room around its child. The widget owns the
// layout.
QHBoxLayout* bare(QWidget* w) {
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

// Replaces the single child of `host` after the current event (a menu action may still run
// inside the old child).
void swapBody(QWidget* host, QWidget*& body, QWidget* next) {
    // There is no old body on the first build. Later the old one is hidden at once, so the two are
    // not seen side by side until it is deleted.
    if (body) {
        body->hide();
        body->deleteLater();
    }
    body = next;
    host->layout()->addWidget(next);
    // A child added to a parent that is already visible starts out hidden, and it must be shown
    // before it can take the focus.
    next->show();
}

}  // namespace

ModelPopup::ModelPopup(ModelPopupInput input, TButtonSize size, QWidget* parent)
    : QWidget(parent), in_(std::move(input)), size_(size) {
    // The layout has to exist before rebuild(), because swapBody() adds the new body to it.
    bare(this);
    rebuild();
}

// An absent provider stays absent and a present one stays present, so the owner cannot change here
// whether the provider is edited. While an id is being typed the values are stored without a
// rebuild, which would replace the field under the cursor.
void ModelPopup::setChoice(std::string model, std::optional<std::string> provider) {
    if (model == in_.model && provider == in_.provider) return;
    in_.model = std::move(model);
    if (in_.provider && provider) in_.provider = std::move(provider);
    if (!custom_) rebuild();
}

void ModelPopup::setModels(std::vector<ModelEntry> models) {
    in_.models = std::move(models);
    // In typed-id mode the new roster waits until finishCustom() builds the menu again.
    if (!custom_) rebuild();
}

// The empty id clears the choice, the two special ids only change what is shown and so return
// without edited(), and a roster id sets model and provider together.
void ModelPopup::choose(const QString& id) {
    if (id.isEmpty()) {
        in_.model.clear();
        // Emptied rather than reset, since an absent provider means that it is not edited at all.
        if (in_.provider) in_.provider = std::string();
    } else if (id == ModelMenus::hiddenID) {
        in_.showHidden = !in_.showHidden;
        rebuild();
        return;
    } else if (id == ModelMenus::customID) {
        custom_ = true;
        rebuild();
        return;
    } else if (const auto entry = ModelMenus::entryFor(in_, id)) {
        in_.model = *entry->id;
        if (in_.provider) in_.provider = entry->provider.value_or("");
    } else {
        return;  // the typed id: it only shows the current choice
    }
    rebuild();
    Q_EMIT edited();
}

void ModelPopup::finishCustom() {
    // Both Enter and the Done button lead here, so a second call does nothing. No edited() is
    // needed, as each text change has already sent it.
    if (!custom_) return;
    custom_ = false;
    rebuild();
}

void ModelPopup::rebuild() {
    // The keys go with the choice: into the field it opens, back to the popup when it closes.
    QWidget* focused = QApplication::focusWidget();
    // Asked before the swap, while the old body still holds the focus.
    const bool hadFocus = body_ && focused && body_->isAncestorOf(focused);
    if (hadFocus) focused->clearFocus();
    // After a rebuild just one of these is set, so popup() and customField() tell which form is
    // shown.
    popup_ = nullptr;
    field_ = nullptr;
    if (custom_) {
        auto* row = new QWidget(this);
        auto* layout = bare(row);
        layout->setSpacing(int(8 * z()));
        TFieldOptions options;
        options.placeholder = QStringLiteral("model id");
        options.mono = true;
        options.clearable = true;
        options.onSubmit = [this] { finishCustom(); };
        field_ = new TField(options, row);
        // Filled before the signal is connected, so that opening the field does not count as an
        // edit.
        field_->setText(QString::fromStdString(in_.model));
        connect(field_, &TField::textChanged, this, [this](const QString& text) {
            in_.model = text.toStdString();
            Q_EMIT edited();
        });
        layout->addWidget(field_, 1);
        TButton::Options done;
        done.kind = TButtonKind::quiet;
        done.size = TButtonSize::sm;
        done.key = QStringLiteral("\u23CE");
        layout->addWidget(new TButton(
            QStringLiteral("Done"), done, [this] { finishCustom(); }, row));
        swapBody(this, body_, row);
        if (hadFocus) field_->lineEdit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    TPopupOptions options;
    const ModelDisplay display = ModelMenus::display(in_);
    // With no model chosen the popup gets no display and no selected item, only the value text.
    if (!in_.model.empty()) {
        options.modelDisplay = display;
        options.selected = ModelMenus::selectedID(in_);
    }
    options.value = ModelMenus::value(in_);
    options.items = ModelMenus::items(in_);
    for (TMenuItem& item : options.items) {
        // The action runs long after this loop, so it keeps its own copy of the id.
        const QString id = item.id;
        item.action = [this, id] { choose(id); };
    }
    options.size = size_;
    options.help = display.help();
    options.name = in_.name.isEmpty() ? QStringLiteral("Model") : in_.name;
    popup_ = new TPopup(options, this);
    swapBody(this, body_, popup_);
    if (hadFocus) popup_->field()->setFocus(Qt::OtherFocusReason);
}

EffortControl::EffortControl(std::string effort, std::vector<std::string> efforts, QString defaultLabel,
                             TButtonSize size, bool compact, QWidget* parent)
    : QWidget(parent),
      effort_(std::move(effort)),
      efforts_(std::move(efforts)),
      defaultLabel_(std::move(defaultLabel)),
      size_(size),
      compact_(compact) {
    bare(this);
    rebuild();
}

void EffortControl::setEffort(std::string effort) {
    if (effort == effort_) return;
    effort_ = std::move(effort);
    rebuild();
}

void EffortControl::setName(QString name) {
    if (name == name_) return;
    name_ = std::move(name);
    rebuild();
}

void EffortControl::setEfforts(std::vector<std::string> efforts) {
    if (efforts == efforts_) return;
    efforts_ = std::move(efforts);
    rebuild();
}

// Choosing the current effort again does nothing, whereas a real change rebuilds first, so
// listeners of edited() find the control up to date.
void EffortControl::choose(const std::string& effort) {
    if (effort == effort_) return;
    effort_ = effort;
    rebuild();
    Q_EMIT edited();
}

void EffortControl::rebuild() {
    segments_ = ModelMenus::effortSegments(efforts_, effort_, defaultLabel_);
    popup_ = nullptr;
    segmented_ = nullptr;
    const QString current = QString::fromStdString(effort_);
    // The form is decided anew on each rebuild, so a change of the efforts can turn segments into
    // a popup or back.
    if (ModelMenus::effortAsPopup(segments_, compact_)) {
        TPopupOptions options;
        // An empty effort stands for the default and shows the default's label.
        options.value = current.isEmpty() ? defaultLabel_ : ModelMenus::capitalized(current);
        for (const TSegment& s : segments_) {
            TMenuItem item;
            item.id = s.value.toString();
            item.title = s.label;
            const std::string value = item.id.toStdString();
            item.action = [this, value] { choose(value); };
            options.items.push_back(item);
        }
        options.selected = current;
        options.size = size_;
        options.help = QStringLiteral("Effort");
        options.name = name_.isEmpty() ? QStringLiteral("Effort") : name_;
        popup_ = new TPopup(options, this);
        swapBody(this, body_, popup_);
        return;
    }
    segmented_ = new TSegmented(segments_, current, size_, this);
    // choose() replaces this widget while its own signal is still running, which works because
    // swapBody() defers the deletion.
    connect(segmented_, &TSegmented::selectionChanged, this,
            [this](const QVariant& v) { choose(v.toString().toStdString()); });
    swapBody(this, body_, segmented_);
}

}  // namespace tolvane

#include "moc_ModelPopup.cpp"
