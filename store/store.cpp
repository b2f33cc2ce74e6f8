/*
 * Looks up boxes by lower-cased name and moves each box object through up to three tables: locked,
 * open and closed. lockBox fills the first; openBox takes a box from there or makes a new one and
 * puts it in the second; a callback set by openBox moves it to the third when the box closes.
 * Locking a box, opening a new one and finding damaged copies need the home directory to be set
 * first.
 */
#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <system_error>

#include "store/box_impl.h"
#include "store/file.h"
#include "store/frame_format.h"

namespace store {

namespace {

// Box names are ASCII identifiers; only ASCII letters change case.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void defaultLog(std::string_view line) {
    // A string_view need not end in a zero byte, so the precision bounds what is printed; printf
    // takes it as an int.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace

struct Store::Impl {
    StoreServices services;
    std::string home;
    std::map<std::string, std::unique_ptr<BoxImpl>, std::less<>> open;
    // Boxes whose lock lockBox took, not loaded yet.
    std::map<std::string, std::unique_ptr<BoxImpl>, std::less<>> locked;
    // Closed boxes stay alive so that references handed out earlier stay valid; they refuse
    // every operation with "Box has already been closed.".
    std::vector<std::unique_ptr<BoxImpl>> closed;

    BoxImpl* findOpen(std::string_view lowerName) const {
        auto it = open.find(lowerName);
        return it == open.end() ? nullptr : it->second.get();
    }

    std::string directory() const {
        if (home.empty()) throw Error("The store's home directory is not set.");
        std::string dir = home;
        // The size test keeps a path that is a lone backslash from becoming empty.
        if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
        return dir;
    }

    static void checkType(const BoxImpl& b, const BoxType& type) {
        // The match is exact in both directions: a box opened with a record type is refused to a
        // caller that names no type, and the reverse.
        if (b.valueType() != type) {
            throw Error("Box \"" + b.name() + "\" is already open with another value type.");
        }
    }
};

Store::Store() : m(std::make_unique<Impl>()) {
    m->services.log = defaultLog;
    m->services.fs = nativeFileSystem();
}

// Closing runs while Impl still exists, because the close callbacks use its tables.
Store::~Store() { closeAll(); }

void Store::setHomeDirectory(std::string path) {
    // Compared as text before the assignment: a lock kept from the old directory would make
    // openBox load the box from there. Setting the same path again keeps the locks.
    if (path != m->home) m->locked.clear();
    m->home = std::move(path);
}
const std::string& Store::homeDirectory() const { return m->home; }

void Store::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
    m->services.registry.add(std::move(adapter));
}

bool Store::isBoxOpen(std::string_view name) const {
    return m->findOpen(lowerAscii(name)) != nullptr;
}

Box& Store::openBox(std::string_view name, BoxType type) {
    const std::string lower = lowerAscii(name);
    if (BoxImpl* b = m->findOpen(lower)) {
        Impl::checkType(*b, type);
        return *b;
    }
    std::unique_ptr<BoxImpl> box;
    if (auto held = m->locked.find(lower); held != m->locked.end()) {
        // Taken out of the table before loading, so that a failed load destroys the box and leaves
        // no entry behind; a later openBox starts afresh.
        box = std::move(held->second);
        m->locked.erase(held);
        box->load(type);  // releases the lock when it fails
    } else {
        box = BoxImpl::open(m->services, lower, type, m->directory());
    }
    Impl* impl = m.get();
    box->setOnClosed([impl](BoxImpl& b) {
        auto it = impl->open.find(b.name());
        // The address is checked as well as the name, so that a closed box cannot move out a newer
        // one opened under its name.
        if (it != impl->open.end() && it->second.get() == &b) {
            // Ownership moves before the erase, which would otherwise destroy the box while its
            // own close is still running.
            impl->closed.push_back(std::move(it->second));
            impl->open.erase(it);
        }
    });
    BoxImpl& ref = *box;
    m->open.emplace(lower, std::move(box));
    return ref;
}

void Store::lockBox(std::string_view name) {
    std::string lower = lowerAscii(name);
    if (m->findOpen(lower) || m->locked.count(lower)) return;
    std::unique_ptr<BoxImpl> box = BoxImpl::lock(m->services, lower, m->directory());
    m->locked.emplace(std::move(lower), std::move(box));
}

Box& Store::box(std::string_view name, BoxType type) {
    const std::string lower = lowerAscii(name);
    BoxImpl* b = m->findOpen(lower);
    if (!b) throw Error("Box \"" + lower + "\" is not open.");
    Impl::checkType(*b, type);
    return *b;
}

std::vector<std::string> Store::damagedCopies(std::string_view box) const {
    const std::string dir = m->directory();
    // keepDamagedTail() names them after the data file: "<box>.box.damaged-<time>[-n]".
    const std::string prefix = lowerAscii(box) + frame::kDataExtension + ".damaged-";
    std::vector<std::string> names = m->services.fs->list(dir);
    std::erase_if(names, [&](const std::string& n) { return !n.starts_with(prefix); });
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& n : names) paths.push_back(pathIn(dir, n));
    return paths;
}

void Store::removeDamagedCopies(std::string_view box) {
    const std::vector<std::string> copies = damagedCopies(box);
    if (copies.empty()) return;
    std::exception_ptr first;
    for (const std::string& path : copies) {
        try {
            m->services.fs->remove(path);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // Runs even when a removal failed, so that the deletions that succeeded are flushed before the
    // first failure is thrown.
    m->services.fs->syncDirectory(m->directory());
    if (first) std::rethrow_exception(first);
}

void Store::closeAll() {
    while (!m->open.empty()) {
        // The first entry is fetched anew each round, since closing erases it and would invalidate
        // a kept iterator.
        BoxImpl& b = *m->open.begin()->second;
        b.close();  // moves itself out of the open table
    }
    m->locked.clear();
}

void Store::setLogSink(std::function<void(std::string_view line)> sink) {
    m->services.log = sink ? std::move(sink) : std::function<void(std::string_view)>(defaultLog);
}

void Store::setFileSystem(std::shared_ptr<FileSystem> fs) {
    m->services.fs = fs ? std::move(fs) : nativeFileSystem();
}

}  // namespace store
