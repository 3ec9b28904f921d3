/*
 * Builds the attachment widgets for the composer, for sent messages and for queued ones, taking
 * nearly all wording and range rules from AttachmentModel. In the composer the session's draft
 * list is the source of truth: ComposerAttachments::update matches chips to it by id, and the
 * actions on a chip write a changed list back to the session instead of touching the widgets. A
 * draft chip rebuilds its visible parts whenever its state changes, while its popover lives
 * outside those parts. Sent attachments switch between chips and a summary on resize, and the
 * queue's popover reuses that widget for each of its rows.
 */
#include "Tolvane/Chat/AttachmentChips.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Tolvane/Chat/AttachmentModel.h"
#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/Platform/QtText.h"

namespace tolvane {

namespace {

// The half-pixel inset centres the one-pixel border on whole pixels, so it stays sharp and is not
// cut off at the widget's edge.
void paintBox(QWidget* w, double radius, P::TokenName fill, P::TokenName border) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(shape, ChatStyle::color(fill));
    p.setPen(QPen(ChatStyle::color(border), 1));
    p.drawPath(shape);
}

// A 20 x 20 thumbnail, cropped to fill, with rounded corners; nothing for data that is no image.
QLabel* thumbnail(const DraftAttachment& item) {
    if (!item.thumbnail) return nullptr;
    QImage image;
    const auto& bytes = item.thumbnail->data;
    // The bytes are decoded on each build of a chip; data that cannot be decoded leaves the chip
    // without a picture but otherwise complete.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
        return nullptr;
    }
    const int side = 20;
    // Scaling by expansion makes the shorter side 20 and lets the longer one overhang, and the
    // copy then takes the middle. A 100 x 50 image becomes 40 x 20 and is cut from x = 10.
    QImage square = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    square = square.copy((square.width() - side) / 2, (square.height() - side) / 2, side, side);
    QPixmap rounded(side, side);
    // A new pixmap has undefined content, so the corners outside the clip must be cleared first.
    rounded.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the label; a pixmap
        // should not be shared while it is being painted on.
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(0, 0, side, side, 3, 3);
        p.setClipPath(clip);
        p.drawImage(0, 0, square);
    }
    auto* label = new QLabel;
    label->setPixmap(rounded);
    label->setFixedSize(side, side);
    return label;
}

// One attachment of a sent message: icon, name and size in a fixed 24-pixel row, with a context
// menu for copying the path. It keeps its own copy of the item, so the list it came from may go
// away.
class SentChip : public QWidget {
public:
    explicit SentChip(ChatAttachment item, QWidget* parent = nullptr) : QWidget(parent), item_(std::move(item)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 0, 6, 0);
        row->setSpacing(4);
        auto* glyph = new GlyphView(Glyph::file, GlyphSize::sm, P::TokenName::text2, 1.5);
        row->addWidget(glyph);
        auto* name = new TText(q(AttachmentModel::sentName(item_)), TType::caption, P::TokenName::text2);
        name->setElideMode(Qt::ElideMiddle);
        row->addWidget(name);
        row->addWidget(new TText(q(AttachmentModel::byteText(item_.size)), TType::caption, P::TokenName::text3));
        setFixedHeight(24);
        setToolTip(plainToolTip(q(AttachmentModel::sentTooltip(item_))));
        setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu lives on the stack because exec blocks until it is dismissed. The action holds
        // its own copy of the path, which is empty when the attachment has no host path.
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu(this);
            const QString path = q(item_.host_path.value_or(""));
            menu.addAction(QStringLiteral("Copy host path"), [path] { ChatStyle::copy(path); });
            menu.exec(mapToGlobal(at));
        });
    }

protected:
    void paintEvent(QPaintEvent*) override { paintBox(this, 4, P::TokenName::surface, P::TokenName::borderStrong); }

private:
    ChatAttachment item_;
};

}  // namespace

// ---- Line-range chooser ----

LineRangeChooser::LineRangeChooser(const DraftAttachment& item, Apply apply, std::function<void()> close,
                                   QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(260);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(new TText(QStringLiteral("Lines in ") + q(item.name), TType::heading, P::TokenName::text));
    field_ = new TField(
        TField::Options{.label = QStringLiteral("Range"), .placeholder = QStringLiteral("10:30 (inclusive)")});
    // The stored range is filled in before textChanged is connected, so this does not run the
    // validation; the constructor does that itself at its end.
    field_->setText(q(lines(item)));
    column->addWidget(field_);
    auto* row = new QHBoxLayout;
    // Two empty values clear the range, which means the whole file. The new value is applied
    // before the chooser is closed, here and in the button below.
    whole_ = new TButton(QStringLiteral("Whole file"), {TButtonKind::quiet, TButtonSize::sm}, [apply, close] {
        apply(std::nullopt, std::nullopt);
        close();
    });
    use_ = new TButton(QStringLiteral("Use range"), {TButtonKind::secondary, TButtonSize::sm}, [this, apply, close] {
        // The text is parsed again on the press, so a range is applied only if it is valid at that
        // moment, whatever state the button was left in.
        const auto range = AttachmentModel::parseRange(field_->text().toStdString());
        if (!range) return;
        apply(range->first, range->second);
        close();
    });
    row->addWidget(whole_);
    row->addWidget(use_);
    row->addStretch(1);
    column->addLayout(row);
    auto validate = [this](const QString& text) {
        use_->setEnabled(AttachmentModel::parseRange(text.toStdString()).has_value());
    };
    connect(field_, &TField::textChanged, this, validate);
    // Gives "Use range" its first state: an attachment without a range starts with an empty field,
    // and the button is disabled until a valid range is typed.
    validate(field_->text());
}

// ---- Draft chip ----

DraftAttachmentChip::DraftAttachmentChip(DraftAttachment item, bool busy, bool failed, bool unsupported,
                                         LineRangeChooser::Apply setRange, std::function<void()> remove,
                                         QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      busy_(busy),
      failed_(failed),
      unsupported_(unsupported),
      setRange_(std::move(setRange)),
      removeAction_(std::move(remove)) {
    // The outer layout must exist before build() runs, since build() adds the body to layout().
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    build();
}

void DraftAttachmentChip::update(DraftAttachment item, bool busy, bool failed, bool unsupported) {
    // An unchanged state keeps the present widgets. Session changes that do not concern this chip
    // therefore cost no rebuild and do not take the focus from its buttons.
    if (item == item_ && busy == busy_ && failed == failed_ && unsupported == unsupported_) return;
    item_ = std::move(item);
    busy_ = busy;
    failed_ = failed;
    unsupported_ = unsupported;
    build();
}

// The chip's parts, made afresh for its current state; the chooser is no part of them.
void DraftAttachmentChip::build() {
    // Deleting the body takes its child widgets with it and removes it from the outer layout; on
    // the first call it is null, which delete accepts. The popover is created with the chip as its
    // parent, not the body, and so outlasts a rebuild.
    delete body_;
    body_ = new QWidget;
    layout()->addWidget(body_);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(4);
    if (auto* thumb = thumbnail(item_)) row->addWidget(thumb);
    const QString path = q(item_.path);
    // The old button went with the old body. The pointer stays null for an attachment that offers
    // no range, and nameButton() then returns null.
    nameButton_ = nullptr;
    if (AttachmentModel::offersRange(item_)) {
        auto* button = new TChatToolButton([this] { openChooser(); });
        auto* label = new TText(q(AttachmentModel::chipLabel(item_)), TType::captionMedium, P::TokenName::text2);
        label->setElideMode(Qt::ElideMiddle);
        label->setMaximumWidth(160);
        button->row()->addWidget(label);
        button->setToolTip(plainToolTip(path + QStringLiteral(" · Choose a line range")));
        button->setAccessibleName(QStringLiteral("Choose lines in ") + q(item_.name));
        button->setEnabled(!busy_);
        nameButton_ = button;
        row->addWidget(button);
    } else {
        auto* label = new TText(q(item_.name), TType::captionMedium, P::TokenName::text2);
        label->setElideMode(Qt::ElideMiddle);
        label->setMaximumWidth(160);
        label->setToolTip(plainToolTip(path));
        row->addWidget(label);
    }
    row->addWidget(new TText(q(AttachmentModel::byteText(item_.size)), TType::caption, P::TokenName::text3));
    // The visible status is kept in spinner_ and status_ as well, so that the accessors can report
    // it without searching the child widgets.
    const auto status = AttachmentModel::status(unsupported_, busy_, failed_);
    spinner_ = status.spinner;
    if (status.spinner) {
        auto* spinner = new TSpinner(12, P::TokenName::text3);
        spinner->setFixedSize(12, 12);
        row->addWidget(spinner);
    }
    status_.clear();
    if (status.text) {
        status_ = q(*status.text);
        row->addWidget(new TText(status_, TType::caption, status.color));
    }
    auto* close = new TIconButton(Glyph::close, {std::nullopt, TButtonSize::sm},
                                  QStringLiteral("Remove ") + q(item_.name), removeAction_);
    // While a send is under way the attachment can be neither removed nor given another range.
    close->setEnabled(!busy_);
    remove_ = close;
    row->addWidget(close);
    setAccessibleName(q(AttachmentModel::chipAccessibility(item_, unsupported_)));
}

void DraftAttachmentChip::openChooser() {
    // At most one chooser per chip. The QPointer becomes null when the popover is destroyed, and
    // from then on a new one can be opened.
    if (popover_) return;
    popover_ = new TPopover(this);
    // The close callback runs right after the range was applied, and that changes the session's
    // draft. The weak pointer covers the case that the chip is gone by then.
    QPointer<DraftAttachmentChip> self(this);
    auto* chooser = new LineRangeChooser(item_, setRange_, [self] {
        if (self && self->popover_) self->popover_->close();
    });
    popover_->present(chooser);
}

LineRangeChooser* DraftAttachmentChip::chooser() const {
    // Null when no popover is open or when its content is of another type.
    return popover_ ? qobject_cast<LineRangeChooser*>(popover_->content()) : nullptr;
}

void DraftAttachmentChip::paintEvent(QPaintEvent*) {
    paintBox(this, 6, P::TokenName::inset, P::TokenName::borderStrong);
}

// ---- Composer strip ----

ComposerAttachments::ComposerAttachments(ChatSession& chat, std::optional<AttachmentSupport> support, QWidget* parent)
    : QWidget(parent), chat_(&chat) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 6, 10, 0);
    auto* strip = new QWidget;
    row_ = new QHBoxLayout(strip);
    row_->setContentsMargins(2, 2, 2, 2);
    row_->setSpacing(4);
    // The stretch stays the last item of the row and pushes the chips to the left; update()
    // inserts in front of it.
    row_->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setAccessibleName(QStringLiteral("Attachments"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(strip);
    scroll->setFixedHeight(32);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // The first chips come through the same path as later changes, so there is no separate set-up
    // to keep in step.
    update(std::move(support));
}

void ComposerAttachments::update(std::optional<AttachmentSupport> support) {
    if (!chat_) return;
    const auto& items = chat_->draftAttachments();
    // Busy and failed belong to the whole draft and are the same for each chip; only unsupported
    // is worked out per attachment.
    const bool busy = chat_->sending();
    const bool failed = chat_->sendFailure() || chat_->attachmentFailure();
    // Each attachment takes the first chip left with its id; chips nobody takes go.
    std::vector<DraftAttachmentChip*> kept;
    auto spare = chips_;
    for (const auto& item : items) {
        const bool unsupported = AttachmentModel::unsupported(support, item.kind);
        // A chip that has been taken leaves the spare list, so two attachments with the same id
        // would still get two different chips.
        const auto it = std::find_if(spare.begin(), spare.end(), [&](auto* c) { return c->item().id == item.id; });
        if (it == spare.end()) {
            kept.push_back(makeChip(item, busy, failed, unsupported));
            continue;
        }
        (*it)->update(item, busy, failed, unsupported);
        kept.push_back(*it);
        spare.erase(it);
    }
    // Deleted chips leave the row by themselves. Doing this before the loop below keeps the
    // indexes right: with A, B and C and B removed, A goes to 0 and C to 1, ahead of the stretch.
    for (auto* chip : spare) delete chip;
    // In list order, before the closing stretch.
    for (size_t i = 0; i < kept.size(); ++i) row_->insertWidget(static_cast<int>(i), kept[i]);
    chips_ = std::move(kept);
    setVisible(!items.empty());
}

DraftAttachmentChip* ComposerAttachments::makeChip(const DraftAttachment& item, bool busy, bool failed,
                                                   bool unsupported) {
    // The closures are kept by the chip, so they hold a weak session pointer and a copy of the id,
    // not the item reference, which is valid only during this call.
    QPointer<ChatSession> session = chat_;
    const std::string id = item.id;
    auto setRange = [session, id](std::optional<std::int64_t> start, std::optional<std::int64_t> end) {
        if (!session) return;
        // Works on a copy of the list and looks the attachment up by id at the time of the press,
        // because positions may have shifted since the chip was made. An id that is gone changes
        // nothing.
        auto list = session->draftAttachments();
        const auto it = std::find_if(list.begin(), list.end(), [&](const DraftAttachment& a) { return a.id == id; });
        if (it == list.end()) return;
        it->lineStart = start;
        it->lineEnd = end;
        session->setDraftAttachments(std::move(list));
    };
    auto remove = [session, id] {
        if (!session) return;
        auto list = session->draftAttachments();
        std::erase_if(list, [&](const DraftAttachment& a) { return a.id == id; });
        session->setDraftAttachments(std::move(list));
        // Removing an attachment also clears the attachment failure, so the remaining chips do not
        // show it any longer. A send failure is left as it is.
        session->setAttachmentFailure(std::nullopt);
    };
    return new DraftAttachmentChip(item, busy, failed, unsupported, setRange, remove);
}

std::vector<DraftAttachmentChip*> ComposerAttachments::chips() const { return chips_; }

// A hidden strip asks for no space, so an empty draft leaves no gap above the text.
QSize ComposerAttachments::sizeHint() const { return isVisible() ? QSize(200, 38) : QSize(0, 0); }

// ---- Sent attachments ----

SentAttachments::SentAttachments(std::vector<ChatAttachment> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), chips_(new QWidget(this)) {
    // Chips and summary both exist from the start and overlap at the same origin. No layout
    // manages the two; resizeEvent places them and shows one.
    auto* row = new QHBoxLayout(chips_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const auto& item : items_) row->addWidget(new SentChip(item));
    auto* summary = new TText(q(AttachmentModel::sentSummary(items_)), TType::caption, P::TokenName::text2);
    summary->setParent(this);
    summary->setToolTip(plainToolTip(q(AttachmentModel::sentTooltip(items_))));
    summary_ = summary;
    setAccessibleName(q(AttachmentModel::sentAccessibility(items_)));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Asks for the full width of the chips, so the summary is used only when the parent grants less
// than that.
QSize SentAttachments::sizeHint() const { return chips_->sizeHint().expandedTo(QSize(0, 24)); }

// The minimum follows the summary, not the chips; otherwise a layout could not shrink the widget
// far enough for the summary to be needed.
QSize SentAttachments::minimumSizeHint() const { return {summary_->minimumSizeHint().width(), 24}; }

void SentAttachments::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The chips' preferred width decides: if they want 300 pixels and 280 are there, the summary
    // is shown. An exact fit still shows the chips.
    const bool fits = chips_->sizeHint().width() <= width();
    chips_->setVisible(fits);
    summary_->setVisible(!fits);
    chips_->setGeometry(0, 0, width(), chips_->sizeHint().height());
    summary_->setGeometry(0, 0, width(), summary_->sizeHint().height());
}

// ---- Queued attachments ----

QueueAttachments::QueueAttachments(std::vector<ChatAttachment> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TButton::Options options{TButtonKind::quiet, TButtonSize::sm};
    options.help = q(AttachmentModel::queuedHelp(items_));
    button_ = new TButton(q(AttachmentModel::queuedLabel(items_)), options, [this] { toggle(); });
    button_->setAccessibleName(QStringLiteral("Show ") + QString::number(items_.size()) +
                               QStringLiteral(" queued attachments"));
    layout->addWidget(button_);
}

// Follows the life of the popover object, so it is true until that object is destroyed, not merely
// asked to close.
bool QueueAttachments::open() const { return !popover_.isNull(); }

void QueueAttachments::toggle() {
    // A second press closes the open popover; the list is built anew from items_ each time it
    // opens.
    if (popover_) {
        popover_->close();
        return;
    }
    popover_ = new TPopover(button_);
    auto* list = new QWidget;
    list->setMaximumWidth(300);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    // Each attachment gets a widget of its own and so a row of its own, which falls back to its
    // summary separately if it is too wide for the list.
    for (const auto& item : items_) column->addWidget(new SentAttachments({item}));
    popover_->present(list);
}

}  // namespace tolvane

#include "moc_AttachmentChips.cpp"
