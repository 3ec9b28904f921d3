#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

// One answer to a decision, also while it waits for its unit's move to end.
struct QueuedAnswer {
    std::string id;    // the decision
    std::string host;  // where it was answered
    std::optional<std::string> text;
    bool accept = false;  // accept the recommendation; the text is then ignored

    // The backend command line: "answer", the id, "--accept" or "--text" and the text,
    // "--operator".
    std::vector<std::string> argv() const;

    bool operator==(const QueuedAnswer&) const = default;
};

// Answers waiting for a move, mirrored to a JSON file so they survive a quit.
class AnswerQueue : public QObject {
    Q_OBJECT
public:
    // `path` absent: the queue lives in memory only. With a path the file is read at once.
    explicit AnswerQueue(std::optional<std::string> path, QObject* parent = nullptr);

    const std::optional<std::string>& path() const { return path_; }
    const std::vector<QueuedAnswer>& items() const { return items_; }

    // Replaces any answer to the same decision and appends; true when the file was saved.
    bool put(const QueuedAnswer& answer);
    // Removes the answers to `id` (only one equal to `matching` when given) and saves.
    void remove(const std::string& id, const std::optional<QueuedAnswer>& matching = std::nullopt);

    // The file's text for `items` and the items of a file's text. Elements that cannot be
    // read are left out and counted in `dropped`; nothing when the text is not a JSON array.
    static std::string encode(const std::vector<QueuedAnswer>& items);
    static std::optional<std::vector<QueuedAnswer>> decode(const std::string& text, int* dropped);

Q_SIGNALS:
    void itemsChanged();

private:
    void load();
    bool save();

    const std::optional<std::string> path_;
    std::vector<QueuedAnswer> items_;
};

}  // namespace tolvane
