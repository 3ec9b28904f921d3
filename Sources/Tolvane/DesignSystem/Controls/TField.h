#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "Tolvane/DesignSystem/Controls/TControl.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"

class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace tolvane {

class TIconButton;
class TLabel;
class TText;

// The box of the text fields: the inset fill, an outline that turns accent in the focused
// look, and the focus ring around it. The editor inside decides the focus.
class TFieldBox : public TControl {
    Q_OBJECT
public:
    enum class Rest { border, borderStrong };
    TFieldBox(QWidget* editor, Rest rest, bool animated, QWidget* parent = nullptr);
    // The focused look: the editor has focus, or the subtree forces the focus look.
    bool focusedLook() const;
    void setError(bool on);
    QColor outlineColor() const;
    bool ringRequested() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* editor_;
    Rest rest_;
    bool animated_;
    bool error_ = false;
    mutable AnimatedFlag focus_;
};

struct TFieldOptions {
    std::optional<QString> label;
    QString placeholder;
    bool mono = false;
    std::optional<QString> error;
    std::optional<QString> info;
    std::optional<Glyph> leading;
    bool clearable = false;
    std::optional<QString> trailing;
    // The text is selected when the field first takes the keys; focus that comes back later (a
    // window activated again, a sheet's field given back its keys) finds the caret where it was.
    bool selectAllOnFocus = false;
    // Takes the keys when first shown; showing it again moves nothing.
    bool autofocus = false;
    std::function<void()> onSubmit;
};

// The single-line field with an optional caption, leading glyph, trailing text, clear button
// and error line.
class TField : public QWidget {
    Q_OBJECT
public:
    using Options = TFieldOptions;
    explicit TField(Options options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // A new placeholder; a field without a label is named by it, its box and its edit too.
    void setPlaceholder(const QString& placeholder);
    void setError(std::optional<QString> error);
    // The text at the end of the box; the empty text shows nothing.
    void setTrailing(std::optional<QString> trailing);
    QLineEdit* lineEdit() const { return edit_; }
    TFieldBox* box() const { return box_; }
    TIconButton* clearButton() const { return clear_; }
    TLabel* caption() const { return caption_; }
    TText* errorLine() const { return errorLine_; }
    TText* trailingText() const { return trailing_; }
Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void syncClear();
    void nameParts();
    Options options_;
    QLineEdit* edit_;
    TFieldBox* box_;
    QHBoxLayout* boxRow_;
    TIconButton* clear_ = nullptr;
    TLabel* caption_ = nullptr;
    TText* errorLine_ = nullptr;
    TText* trailing_ = nullptr;
    GlyphView* glyph_ = nullptr;
    bool autofocused_ = false;
    bool selectedOnce_ = false;
};

// The masked single-line field for an API key.
class TSecretField : public QWidget {
    Q_OBJECT
public:
    explicit TSecretField(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }
    TFieldBox* box() const { return box_; }
Q_SIGNALS:
    void textChanged(const QString& text);

private:
    void restyle();
    QLineEdit* edit_;
    TFieldBox* box_;
};

struct TTextAreaOptions {
    std::optional<QString> label;
    QString placeholder;
    bool mono = false;
    std::optional<QString> info;
    int minLines = 1;
    int maxLines = 1;
};

// The multi-line editor between a fewest and a most number of visible lines.
class TTextArea : public QWidget {
    Q_OBJECT
public:
    using Options = TTextAreaOptions;
    explicit TTextArea(Options options, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QPlainTextEdit* editor() const { return edit_; }
    TFieldBox* box() const { return box_; }
    TText* placeholder() const { return placeholder_; }
    // 18 x z per line and 12 x z of padding.
    double minimumBoxHeight() const;
    double maximumBoxHeight() const;
Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    Options options_;
    QPlainTextEdit* edit_;
    TFieldBox* box_;
    TText* placeholder_;
};

}  // namespace tolvane
