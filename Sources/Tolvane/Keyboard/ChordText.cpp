/*
 * Peels the leading modifier glyphs off a chord text, reads the rest as one Qt key and lets
 * QKeySequence write the label. Longer text is taken word by word: chordInProse tries the word
 * whole, then without brackets and closing punctuation, while chordWordLabel hands its input back
 * unchanged when it finds no chord, which is how a miss is told. Separately, installKeyNames gives
 * the application a translator, so that shortcut texts Qt draws itself also say Super.
 */
#include "Tolvane/Keyboard/ChordText.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QStringList>
#include <QTranslator>

namespace tolvane {

namespace {

struct ChordGlyph {
    char16_t glyph;
    Qt::Key key;
};

constexpr ChordGlyph chordKeyGlyphs[] = {
    {u'\u23CE', Qt::Key_Return}, {u'\u238B', Qt::Key_Escape}, {u'\u232B', Qt::Key_Backspace},
    {u'\u2423', Qt::Key_Space},  {u'\u21E5', Qt::Key_Tab},    {u'\u2191', Qt::Key_Up},
    {u'\u2193', Qt::Key_Down},   {u'\u2190', Qt::Key_Left},   {u'\u2192', Qt::Key_Right},
};

std::optional<Qt::Key> chordGlyphKey(const QString& key) {
    if (key.size() != 1) return std::nullopt;
    for (const ChordGlyph& g : chordKeyGlyphs) {
        if (key.front().unicode() == g.glyph) return g.key;
    }
    return std::nullopt;
}

std::optional<Qt::Key> chordKeyOf(const QString& key) {
    if (key == QLatin1String("Space")) return Qt::Key_Space;
    if (key == QLatin1String("Tab")) return Qt::Key_Tab;
    if (const auto glyph = chordGlyphKey(key)) return glyph;
    if (key.size() != 1) return std::nullopt;
    const QChar c = key.front().toUpper();
    if (c.isSpace() || c.isSurrogate()) return std::nullopt;
    // Qt's codes for the Latin letters are their upper-case code points, so "n" and "N" both give
    // 0x4E, Qt::Key_N.
    return static_cast<Qt::Key>(c.unicode());
}

// The leading modifier glyphs of a chord text, and where its key starts.
Qt::KeyboardModifiers chordModifiers(const QString& text, qsizetype& keyStart) {
    // Glyphs may come in any order and a repeat changes nothing. For modifiers alone keyStart ends
    // at the text's size, which leaves an empty key.
    Qt::KeyboardModifiers mods;
    keyStart = 0;
    for (; keyStart < text.size(); ++keyStart) {
        const char16_t c = text.at(keyStart).unicode();
        if (c == u'\u2303') mods |= Qt::MetaModifier;
        else if (c == u'\u2325') mods |= Qt::AltModifier;
        else if (c == u'\u21E7') mods |= Qt::ShiftModifier;
        else if (c == u'\u2318') mods |= Qt::ControlModifier;
        else break;
    }
    return mods;
}

QString superForMeta(QString text) {
    text.replace(QLatin1String("Meta+"), QLatin1String("Super+"));
    if (text == QLatin1String("Meta")) return QStringLiteral("Super");
    return text;
}

QString chordWordLabel(const QString& word) {
    qsizetype start = 0;
    const Qt::KeyboardModifiers mods = chordModifiers(word, start);
    const QString key = word.mid(start);
    if (key.isEmpty()) return word;
    if (mods == Qt::NoModifier) {
        // Only the special-key glyphs stand for keys on their own.
        const auto glyph = chordGlyphKey(key);
        return glyph ? chordLabel(QKeyCombination(*glyph)) : word;
    }
    if (key.contains(QChar(0x2013))) {
        // A digit range ("1–9") keeps its text after the modifiers.
        const QString one = chordLabel(QKeyCombination(mods, Qt::Key_1));
        // For "⌘1–9", `one` is "Ctrl+1"; without its last character and with the key text added it
        // reads "Ctrl+1–9".
        return one.left(one.size() - 1) + key;
    }
    const auto qtKey = chordKeyOf(key);
    return qtKey ? chordLabel(QKeyCombination(mods, *qtKey)) : word;
}

// Qt names the Meta key "Meta" in the shortcut texts it draws; Linux users know it as Super.
class KeyNameTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    // A QTranslator with no catalogue loaded counts as empty, and installing an empty one sends no
    // LanguageChange event.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (qstrcmp(context, "QShortcut") == 0 && qstrcmp(sourceText, "Meta") == 0) return QStringLiteral("Super");
        // A null string means "no translation here", so Qt goes on to its other translators or the
        // source text.
        return QString();
    }
};

}  // namespace

std::optional<QKeyCombination> chordKey(const QString& text) {
    qsizetype start = 0;
    const Qt::KeyboardModifiers mods = chordModifiers(text, start);
    const auto key = chordKeyOf(text.mid(start));
    if (!key) return std::nullopt;
    return QKeyCombination(mods, *key);
}

QString chordLabel(QKeyCombination key) { return superForMeta(QKeySequence(key).toString(QKeySequence::NativeText)); }

namespace {

// A word of prose may wrap its chord in brackets or end a sentence after it: "(⌘I)", "⌘K.".
QString chordInProse(const QString& word) {
    // The whole word goes first because punctuation can be the key itself: "⌘." must become
    // "Ctrl+.", not lose its full stop.
    const QString whole = chordWordLabel(word);
    if (whole != word) return whole;
    const qsizetype open = word.startsWith(QLatin1Char('(')) ? 1 : 0;
    // Each turn strips one more closing mark, so the longest chord wins: "(⌘I)." fails as "⌘I)",
    // then matches as "⌘I" and gives "(Ctrl+I).".
    for (qsizetype end = word.size() - 1; end > open; --end) {
        if (!QStringLiteral(").,;:").contains(word.at(end))) break;
        const QString core = word.mid(open, end - open);
        const QString label = chordWordLabel(core);
        if (label != core) return word.left(open) + label + word.mid(end);
    }
    if (open == 0) return word;
    // Handles a bracket that closes in a later word: "(⌘K" becomes "(Ctrl+K".
    const QString label = chordWordLabel(word.mid(1));
    return label != word.mid(1) ? word.left(1) + label : word;
}

}  // namespace

QString chordLabel(const QString& text) {
    if (!text.contains(QLatin1Char(' '))) return chordInProse(text);
    // Runs of spaces give empty words, which pass through unchanged, so the join restores the
    // spacing.
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) word = chordInProse(word);
    return words.join(QLatin1Char(' '));
}

void installKeyNames(QCoreApplication& app) { app.installTranslator(new KeyNameTranslator(&app)); }

}  // namespace tolvane
