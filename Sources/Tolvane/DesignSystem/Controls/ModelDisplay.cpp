/*
 * Turns a raw model id into the texts and brand key a control shows. make looks the id up in the
 * roster, prefers the names found there, and falls back to readable, which builds words from the
 * id itself. Nothing is kept between calls.
 */
#include "Tolvane/DesignSystem/Controls/ModelDisplay.h"

#include <QStringList>

namespace tolvane {

namespace {

bool asciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool separator(QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('/'); }

// A string_view need not end in a null, so its length is passed along.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Upper-cases the first character (a surrogate pair counts as one) with the full mapping.
QString capitalizeFirst(const QString& word) {
    // The word must not be empty; readable stores only words with at least one character.
    const int first = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
    return word.left(first).toUpper() + word.mid(first);
}

}  // namespace

QString ModelDisplay::readable(const QString& id) {
    // Dashes between digits are version dots; runs of separators are one blank.
    QString spaced;
    spaced.reserve(id.size());
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar c = id.at(i);
        // In "gpt-9-2-lite" the first dash follows a letter and becomes a blank, the second stands
        // between 9 and 2 and becomes a dot.
        if (c == QLatin1Char('-') && i > 0 && i + 1 < id.size() && asciiDigit(id.at(i - 1)) &&
            asciiDigit(id.at(i + 1))) {
            spaced += QLatin1Char('.');
        } else if (separator(c)) {
            // The second dash of "a--b" finds the blank of the first and adds none. At i = 0
            // spaced is still empty, so the test stops before it reads id.at(-1).
            if (spaced.isEmpty() || spaced.back() != QLatin1Char(' ') || !separator(id.at(i - 1)))
                spaced += QLatin1Char(' ');
        } else {
            spaced += c;
        }
    }
    QStringList words;
    QString word;
    for (const QChar c : spaced) {
        if (c.isSpace()) {
            if (!word.isEmpty()) words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) words << word;
    for (QString& w : words) {
        const QString lower = w.toLower();
        if (lower == QLatin1String("gpt") || lower == QLatin1String("ai") || lower == QLatin1String("api"))
            w = w.toUpper();
        else w = capitalizeFirst(w);
    }
    const QString out = words.join(QLatin1Char(' '));
    return out.isEmpty() ? QStringLiteral("Custom model") : out;
}

ModelDisplay ModelDisplay::make(std::string_view model, std::string_view provider, std::string_view runtime,
                                const std::vector<ModelEntry>& models) {
    const ModelEntry* entry = nullptr;
    for (const ModelEntry& m : models) {
        // An entry without a provider matches an empty provider argument. The first match wins, so
        // roster order decides between duplicates.
        if (m.id && *m.id == model && m.provider.value_or("") == provider) {
            entry = &m;
            break;
        }
    }
    const QString id = qs(model);
    const QString label = entry && entry->label ? qs(*entry->label).trimmed() : QString();
    ModelDisplay out;
    if (id.isEmpty()) out.name = QStringLiteral("Default model");
    else out.name = label.isEmpty() || label == id ? readable(id) : label;

    QString brandKey;
    // The runtime decides the brand only when no provider is given; a named provider wins over it.
    if (!provider.empty()) brandKey = qs(provider).toLower();
    else if (runtime == "claude") brandKey = QStringLiteral("anthropic");
    else if (runtime == "codex") brandKey = QStringLiteral("openai");
    if (brandKey == QLatin1String("openai") || brandKey == QLatin1String("anthropic")) out.brand = brandKey;

    const QString named = entry && entry->provider_name ? qs(*entry->provider_name).trimmed() : QString();
    // The roster's name comes first, then the two known brands in their own spelling, then the
    // provider id as words.
    if (!named.isEmpty()) out.providerName = named;
    else if (brandKey == QLatin1String("openai")) out.providerName = QStringLiteral("OpenAI");
    else if (brandKey == QLatin1String("anthropic")) out.providerName = QStringLiteral("Anthropic");
    else if (!provider.empty()) out.providerName = readable(qs(provider));
    else out.providerName = QStringLiteral("Model");
    out.identifier = id;
    return out;
}

}  // namespace tolvane
