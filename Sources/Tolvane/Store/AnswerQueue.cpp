/*
 * Holds answers in an in-memory list and mirrors the whole list to a JSON file. Construction loads
 * the file through decode; from then on put and remove change the list first, signal the change
 * and then write it all back through encode. At most one answer per id stays after put, because
 * older ones with that id are erased. Without a path, loading and saving do nothing and the list
 * alone carries the state.
 */
#include "Tolvane/Store/AnswerQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "Tolvane/Model/JSONValue.h"

namespace tolvane {

std::vector<std::string> QueuedAnswer::argv() const {
    // The id follows "answer" directly. With accept set, a stored text is left out; otherwise an
    // absent text is passed as an empty argument, so "--text" is still followed by a value.
    std::vector<std::string> words{"answer", id};
    if (accept) {
        words.push_back("--accept");
    } else {
        words.push_back("--text");
        words.push_back(text.value_or(""));
    }
    words.push_back("--operator");
    return words;
}

AnswerQueue::AnswerQueue(std::optional<std::string> path, QObject* parent) : QObject(parent), path_(std::move(path)) {
    load();
}

std::string AnswerQueue::encode(const std::vector<QueuedAnswer>& items) {
    // Members in the order id, host, text, accept; an absent text writes no member.
    std::string out = "[";
    // The object is assembled by hand because nlohmann::json sorts object keys by default, which
    // would lose the fixed member order. Strings still go through dumpJSON for quoting and
    // escaping.
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (i) out += ",";
        out += "{\"id\":" + dumpJSON(nlohmann::json(item.id));
        out += ",\"host\":" + dumpJSON(nlohmann::json(item.host));
        if (item.text) out += ",\"text\":" + dumpJSON(nlohmann::json(*item.text));
        out += std::string(",\"accept\":") + (item.accept ? "true" : "false") + "}";
    }
    return out + "]";
}

std::optional<std::vector<QueuedAnswer>> AnswerQueue::decode(const std::string& text, int* dropped) {
    // With exceptions switched off, malformed text yields a discarded value instead of a throw. On
    // this early return `dropped` is left untouched.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<QueuedAnswer> items;
    int bad = 0;
    for (const auto& element : json) {
        // Each contains test must come before its lookup: operator[] on a const object requires
        // the key to exist.
        const bool readable = element.is_object() && element.contains("id") && element["id"].is_string() &&
                              element.contains("host") && element["host"].is_string() && element.contains("accept") &&
                              element["accept"].is_boolean();
        if (!readable) {
            ++bad;
            continue;
        }
        QueuedAnswer item;
        item.id = element["id"].get<std::string>();
        item.host = element["host"].get<std::string>();
        // A text of another type counts as absent and does not make the element unreadable.
        if (element.contains("text") && element["text"].is_string()) {
            item.text = element["text"].get<std::string>();
        }
        item.accept = element["accept"].get<bool>();
        items.push_back(std::move(item));
    }
    if (dropped) *dropped = bad;
    return items;
}

void AnswerQueue::load() {
    if (!path_) return;
    QFile file(QString::fromStdString(*path_));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    file.close();
    int dropped = 0;
    auto items = decode(bytes.toStdString(), &dropped);
    // With three elements, one of them lacking "accept", two are queued and dropped is 1, so the
    // file is also set aside below.
    if (items) items_ = std::move(*items);
    // A damaged file is kept aside rather than overwritten by the next save, so no answer
    // that was in it is lost for good; the readable answers stay queued.
    if (!items || dropped > 0) {
        const QString aside = QString::fromStdString(*path_) + ".unreadable";
        // QFile::rename does not overwrite an existing file, so an earlier aside copy has to go
        // first.
        QFile::remove(aside);
        QFile::rename(QString::fromStdString(*path_), aside);
        save();
    }
}

bool AnswerQueue::save() {
    if (!path_) return true;
    const QString path = QString::fromStdString(*path_);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the previous queue file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string bytes = encode(items_);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool AnswerQueue::put(const QueuedAnswer& answer) {
    // A replaced answer loses its old place and goes to the end. When the save then fails, false
    // is returned but the answer remains queued in memory.
    std::erase_if(items_, [&](const QueuedAnswer& item) { return item.id == answer.id; });
    items_.push_back(answer);
    Q_EMIT itemsChanged();
    return save();
}

void AnswerQueue::remove(const std::string& id, const std::optional<QueuedAnswer>& matching) {
    // With `matching`, all four fields must be equal, so an answer that has since been replaced by
    // a different one under the same id stays queued.
    const auto removed = std::erase_if(
        items_, [&](const QueuedAnswer& item) { return item.id == id && (!matching || item == *matching); });
    if (removed) Q_EMIT itemsChanged();
    save();
}

}  // namespace tolvane

#include "moc_AnswerQueue.cpp"
