#include "datasets/raw_export_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <utility>

#include "base/small_bytes.h"
#include "csv/csv.h"
#include "csv/formula_guard.h"
#include "operations/background_thread.h"
#include "record/survey_response.h"
#include "record/value_text.h"

namespace rawdata {

namespace {

void appendRawHeader(std::string& out) {
    bool first = true;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        if (!first) out += ',';
        first = false;
        csv::appendField(out, f.csvColumn);
    }
}

// An allocator whose growth leaves the new bytes unwritten: rows are written over them, so
// that a piece's buffer is not zero-filled first.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// The text of one piece of the raw export.
using PieceText = std::vector<char, UnfilledAllocator<char>>;

const SurveyResponse& surveyResponseOf(const store::Value& v) {
    // The class is final: comparing its type is enough, and cheaper than a dynamic cast.
    const store::Record* record = v.kind() == store::Kind::Record ? v.asRecord().get() : nullptr;
    if (!record || typeid(*record) != typeid(SurveyResponse))
        throw std::runtime_error("surveyResponses holds a value that is not a survey response");
    return static_cast<const SurveyResponse&>(*record);
}

// The rows of the raw export, written in place: room for a row is made once, and its bytes go
// through a cursor. One per thread (it keeps a zone and the last minute's text).
class RawRowWriter {
public:
    // Appends the rows of `values` to `out`, each after a row end.
    template <class Text>
    void append(Text& out, std::span<const store::Value> values) {
        std::size_t used = out.size();
        Entries entries{};
        for (const store::Value& v : values) {
            const SurveyResponse& r = surveyResponseOf(v);
            const std::size_t room = lookUp(r, entries);
            if (out.size() - used < room)
                out.resize(std::max({used + room, out.capacity(), 2 * out.size()}));
            used = static_cast<std::size_t>(putRow(out.data() + used, r, entries) - out.data());
        }
        out.resize(used);
    }

private:
    static constexpr std::string_view kNull = "null";
    // A row's pooled texts, by field index (null for an absent text and for other fields).
    using Entries = std::array<const PooledText*, kSurveyFieldCount>;

    // Looks the row's texts up once, for its size and its bytes. Returns at most the bytes
    // of the row and the row end before it. Unrolled: each field's kind is a constant in its
    // own code.
    static std::size_t lookUp(const SurveyResponse& r, Entries& entries) {
        std::size_t room = 2 + kSurveyFieldCount;  // the row end, and a comma after each field
        forEachSurveyField([&]<std::size_t I>() {
            constexpr SurveyFieldInfo f = kSurveyFields[I];
            if constexpr (isTextField(f.kind)) {
                const PooledText* e = r.entry(f.field);
                entries[I] = e;
                // One byte more for a guard (formula_guard.h) that a bare text may take.
                room += !e             ? kNull.size()
                        : e->csvQuoted ? csv::maxTextFieldBytes(e->utf8.size())
                                       : e->utf8.size() + 1;
            } else if constexpr (f.kind == FieldKind::Integer) {
                room += 20;  // a 64-bit integer with its sign
            } else {
                room += valuetext::IsoDateTimeWriter::kMaxBytes;
            }
        });
        return room;
    }

    char* putRow(char* p, const SurveyResponse& r, const Entries& entries) {
        *p++ = '\r';
        *p++ = '\n';
        forEachSurveyField([&]<std::size_t I>() {
            constexpr SurveyFieldInfo f = kSurveyFields[I];
            if constexpr (I > 0) *p++ = ',';
            if constexpr (isTextField(f.kind)) {
                // The pooled bytes are the text's UTF-8 already.
                if (const PooledText* e = entries[I]) {
                    if (e->csvQuoted || csv::startsFormula(e->utf8)) {
                        p = csv::putTextField(p, e->utf8);
                    } else {
                        p = base::copySmall(p, e->utf8.data(), e->utf8.size());
                    }
                } else {
                    p = std::copy(kNull.begin(), kNull.end(), p);
                }
            } else if constexpr (f.kind == FieldKind::Integer) {
                if (const auto bees = r.beesScore())
                    p = std::to_chars(p, p + 20, *bees).ptr;
                else
                    p = std::copy(kNull.begin(), kNull.end(), p);
            } else {
                // Digits, signs, '-', ':', '.', 'T' and 'Z': never quoted.
                p = m_times.put(p, r.responseTime());
            }
        });
        return p;
    }

    valuetext::IsoDateTimeWriter m_times;
};

}  // namespace

std::string rawDataCsv(const std::vector<store::Value>& values) {
    std::string out;
    // About 100 bytes a row; one reservation instead of repeated growth.
    out.reserve(64 + values.size() * 112);
    appendRawHeader(out);
    RawRowWriter().append(out, values);
    return out;
}

namespace {

// Builds pieces 0..count-1 with `build` on two threads (this one and a helper) and hands
// them to `put` in order, on this thread; at most kInFlight pieces wait at once, each in a
// buffer that is reused. Whatever throws (a build on either thread, or put) stops both
// threads and is thrown here.
void buildInOrder(std::size_t count, std::size_t reserveBytes,
                  const std::function<void(std::size_t index, PieceText& out)>& build,
                  const std::function<void(std::string_view piece)>& put) {
    constexpr std::size_t kInFlight = 4;
    struct Slot {
        PieceText text;
        bool ready = false;
    };
    std::array<Slot, kInFlight> buffers;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t nextToBuild = 0;  // under `mutex`, as everything below
    std::size_t nextToPut = 0;
    bool stop = false;
    std::exception_ptr error;

    auto fail = [&](std::exception_ptr e) {
        const std::lock_guard lock(mutex);
        if (!error) error = e;
        stop = true;
        changed.notify_all();
    };
    // Claims the next piece whose slot is free; false when none is left or all stopped.
    auto claim = [&](std::unique_lock<std::mutex>& lock, std::size_t& index) {
        changed.wait(lock, [&] {
            return stop || nextToBuild >= count || nextToBuild < nextToPut + kInFlight;
        });
        if (stop || nextToBuild >= count) return false;
        index = nextToBuild++;
        return true;
    };
    auto buildOne = [&](std::size_t index) {
        Slot& slot = buffers[index % kInFlight];
        if (slot.text.capacity() < reserveBytes) slot.text.reserve(reserveBytes);
        slot.text.clear();
        build(index, slot.text);
        const std::lock_guard lock(mutex);
        slot.ready = true;
        changed.notify_all();
    };

    std::thread helper([&] {
        // Below the window's thread, as every operation's thread.
        ops::runInBackground();
        try {
            std::unique_lock lock(mutex);
            std::size_t index = 0;
            while (claim(lock, index)) {
                lock.unlock();
                buildOne(index);
                lock.lock();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });
    try {
        std::unique_lock lock(mutex);
        while (!stop && nextToPut < count) {
            Slot& next = buffers[nextToPut % kInFlight];
            if (next.ready) {
                // Put outside the lock: the helper goes on building meanwhile.
                lock.unlock();
                put(std::string_view(next.text.data(), next.text.size()));
                lock.lock();
                next.ready = false;
                ++nextToPut;
                changed.notify_all();
                continue;
            }
            // Build a piece too while the next one to put is not ready; else wait for it.
            if (nextToBuild < count && nextToBuild < nextToPut + kInFlight) {
                const std::size_t index = nextToBuild++;
                lock.unlock();
                buildOne(index);
                lock.lock();
                continue;
            }
            changed.wait(lock, [&] { return stop || next.ready; });
        }
    } catch (...) {
        fail(std::current_exception());
    }
    helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace

void rawDataCsvPieces(const std::vector<store::Value>& values,
                      const std::function<void(std::string_view piece)>& put,
                      std::size_t pieceBytes) {
    // About 100 bytes a row: rows per piece, and pieces made on two threads when there are
    // several.
    constexpr std::size_t kRowBytes = 100;
    const std::size_t rowsPerPiece = std::max<std::size_t>(1, pieceBytes / kRowBytes);
    const std::size_t pieces = (values.size() + rowsPerPiece - 1) / rowsPerPiece;
    // Each thread has its own row writer (and so its own zone and offset cache).
    std::string header;
    appendRawHeader(header);
    auto buildRows = [&values, &header, rowsPerPiece](std::size_t index, PieceText& out,
                                                      RawRowWriter& rows) {
        if (index == 0) out.assign(header.begin(), header.end());
        const std::size_t first = index * rowsPerPiece;
        const std::size_t last = std::min(values.size(), first + rowsPerPiece);
        rows.append(out, std::span(values).subspan(first, last - first));
    };
    const std::size_t reserveBytes = pieceBytes + pieceBytes / 2;
    if (pieces <= 2) {
        PieceText text;
        text.reserve(reserveBytes);
        RawRowWriter rows;
        for (std::size_t k = 0; k < std::max<std::size_t>(pieces, 1); ++k) {
            text.clear();
            buildRows(k, text, rows);
            put(std::string_view(text.data(), text.size()));
        }
        return;
    }
    // One row writer per thread, found by the thread's id.
    RawRowWriter writers[2];
    const std::thread::id caller = std::this_thread::get_id();
    buildInOrder(
        pieces, reserveBytes,
        [&](std::size_t index, PieceText& out) {
            buildRows(index, out, writers[std::this_thread::get_id() == caller ? 0 : 1]);
        },
        put);
}

}  // namespace rawdata
