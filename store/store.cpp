#include "store/store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
        if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
        return dir;
    }

    static void checkType(const BoxImpl& b, const BoxType& type) {
        if (b.valueType() != type) {
            throw Error("Box \"" + b.name() + "\" is already open with another value type.");
        }
    }
};

Store::Store() : m(std::make_unique<Impl>()) {
    m->services.log = defaultLog;
    m->services.fs = nativeFileSystem();
}

Store::~Store() { closeAll(); }

void Store::setHomeDirectory(std::string path) {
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
        box = std::move(held->second);
        m->locked.erase(held);
        box->load(type);  // releases the lock when it fails
    } else {
        box = BoxImpl::open(m->services, lower, type, m->directory());
    }
    Impl* impl = m.get();
    box->setOnClosed([impl](BoxImpl& b) {
        auto it = impl->open.find(b.name());
        if (it != impl->open.end() && it->second.get() == &b) {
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

void Store::closeAll() {
    while (!m->open.empty()) {
        BoxImpl& b = *m->open.begin()->second;
        b.close();  // moves itself out of the open table
    }
    m->locked.clear();
}

namespace {

std::filesystem::path nativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

std::vector<std::string> Store::damagedCopies(std::string_view box) const {
    const std::string dir = m->directory();
    const std::string prefix = lowerAscii(box) + frame::kDataExtension + ".damaged-";
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(nativePath(dir), ec);
    if (ec) return out;  // no directory yet: no copies
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) throw std::system_error(ec, "Cannot list the folder " + dir);
        const std::string name = utf8Of(it->path().filename());
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            it->is_regular_file(ec)) {
            out.push_back(utf8Of(it->path()));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void Store::removeDamagedCopies(std::string_view box) {
    const std::vector<std::string> copies = damagedCopies(box);
    for (const std::string& path : copies) m->services.fs->remove(path);
    if (!copies.empty()) m->services.fs->syncDirectory(m->directory());
}

void Store::setLogSink(std::function<void(std::string_view line)> sink) {
    m->services.log = sink ? std::move(sink) : std::function<void(std::string_view)>(defaultLog);
}

void Store::setFileSystem(std::shared_ptr<FileSystem> fs) {
    m->services.fs = fs ? std::move(fs) : nativeFileSystem();
}

}  // namespace store
