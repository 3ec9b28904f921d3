#pragma once

// The listings behind the file explorer: the folders the tree shows, listed again one at a
// time off the main thread; results of another context or of a renewed request are dropped.

#include <QFuture>
#include <QObject>
#include <QUuid>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Store/FileEntry.h"

namespace tolvane {

class ExplorerListings : public QObject {
    Q_OBJECT
public:
    struct Context {
        std::string root;
        bool hidden = false;
        std::optional<std::string> cwd;
        bool operator==(const Context&) const = default;
    };
    using List = std::function<std::vector<FileEntry>(const std::string& path, bool hidden,
                                                      const std::optional<std::string>& keep)>;
    using Work = std::function<std::vector<FileEntry>()>;
    // Runs one listing away from the main thread; the default uses the global thread pool.
    using Background = std::function<QFuture<std::vector<FileEntry>>(Work)>;

    explicit ExplorerListings(List list = &FileEntry::list, Background background = {}, QObject* parent = nullptr);

    // The folders needed now, new ones listed in the given order.
    void configure(const Context& context, const std::vector<std::string>& directories);
    // Lists every needed folder again.
    void refresh();
    // Forgets the context and every needed folder; a listing in flight is dropped on arrival.
    void stop();

    const std::map<std::string, std::vector<FileEntry>>& children() const { return children_; }
    std::uint64_t revision() const { return revision_; }
    bool running() const { return running_.has_value(); }

Q_SIGNALS:
    void changed();

private:
    void startNext();
    void finished(Context context, std::string path, QUuid token, std::vector<FileEntry> entries);

    std::map<std::string, std::vector<FileEntry>> children_;
    std::uint64_t revision_ = 0;
    std::optional<Context> context_;
    std::map<std::string, QUuid> wanted_;
    std::deque<std::string> pending_;
    std::optional<std::pair<std::string, QUuid>> running_;
    List list_;
    Background background_;
};

}  // namespace tolvane
