// Value encoding: the type bytes and data layouts of store/FORMAT.md.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "base/endian.h"
#include "base/utf8.h"
#include "store/frame_format.h"
#include "store/registry.h"
#include "store/stored_time.h"

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#endif

namespace store {

namespace {

// typeid on a reference names the object's dynamic type when Record is polymorphic, so an error
// can name the derived class. Under the GNU ABI that name is mangled, and it is returned raw if
// demangling fails.
std::string typeName(const Record& r) {
    const char* raw = typeid(r).name();
#if defined(__GNUG__)
    int status = 0;
    // Given no buffer, __cxa_demangle allocates the result with malloc, hence the copy into a
    // string and std::free rather than delete.
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string name(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return raw;
}

// Stored integers are doubles; convert back by truncation towards zero. Values outside the
// range of a 64-bit integer (or NaN) cannot be a stored integer.
std::int64_t toInteger(double d) {
    // Written as a negated range test so that NaN, for which both comparisons are false, lands in
    // this block too and reaches the throw. Both ends are excluded here and handled by name below,
    // because casting 2^63 itself would be undefined behaviour.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
        if (d == -9223372036854775808.0) return INT64_MIN;
        // 2^63 is what the writer makes of the largest integers (from 2^63 - 512 up): refusing
        // it would make a box that holds one unopenable.
        if (d == 9223372036854775808.0) return INT64_MAX;
        throw Error("Stored integer out of range.");
    }
    // The fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(d);
}

std::int64_t msToMicros(std::int64_t ms) {
    // The limit is 9223372036854775, whose product with 1000 still fits 64 bits. Testing before
    // the multiplication matters, since signed overflow is undefined.
    constexpr std::int64_t kLimit = INT64_MAX / 1000;
    if (ms > kLimit || ms < -kLimit) throw Error("Stored date and time out of range.");
    return ms * 1000;
}

// Counts and lengths are stored in four bytes, so 4294967295 is the largest accepted. Callers run
// this before narrowing with static_cast, which would otherwise silently wrap.
void checkCount(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw Error("Value too large to store.");
}

// One level of nesting of the value being written or read, for as long as it lives: a
// damaged file could otherwise nest lists until the stack runs out.
class NestingLevel {
public:
    explicit NestingLevel(int& depth) : m_depth(depth) {
        // Throwing before the increment keeps the counter balanced: the destructor of an object
        // whose constructor threw does not run. Once constructed, the level is given back on
        // return and during unwinding alike.
        if (m_depth >= frame::kMaxNesting) throw Error("Value nested too deeply.");
        ++m_depth;
    }
    ~NestingLevel() { --m_depth; }
    // A copy would decrement the shared counter a second time.
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& m_depth;
};

}  // namespace

// ---- Registry ----

void Registry::add(std::shared_ptr<const TypeAdapter> adapter) {
    // The checks all come before the first change, so a refused adapter leaves the registry as it
    // was. A repeated id is refused, but a repeated record type is not: forExactType() then finds
    // the one registered first.
    if (!adapter) throw Error("Cannot register a null adapter.");
    const int id = adapter->typeId();
    if (id < 0 || id > frame::kMaxTypeId) {
        throw Error("Type id " + std::to_string(id) + " is outside 0 to 223.");
    }
    const auto byte = static_cast<std::size_t>(frame::kTypeRecordBase + id);
    if (m_byTypeByte[byte]) {
        throw Error("There is already an adapter for type id " + std::to_string(id) + ".");
    }
    // The lists hold plain pointers while m_byTypeByte takes the ownership. The get() calls must
    // precede the move, which leaves `adapter` null.
    m_inOrder.push_back(adapter.get());
    m_exact.emplace_back(adapter->recordType(), adapter.get());
    m_byTypeByte[byte] = std::move(adapter);
}

const TypeAdapter* Registry::forExactType(std::type_index type) const {
    for (const auto& [exact, adapter] : m_exact)
        if (exact == type) return adapter;
    return nullptr;
}

// The exact type is tried before asking handles(), so an adapter made for a derived class wins
// over a more general one registered earlier. Among adapters that merely accept the record,
// registration order decides. Null means that none fits, which writeValue() turns into an error.
const TypeAdapter* Registry::forRecord(const Record& r) const {
    if (const TypeAdapter* exact = forExactType(typeid(r))) return exact;
    for (const TypeAdapter* a : m_inOrder) {
        if (a->handles(r)) return a;
    }
    return nullptr;
}

// ---- ByteWriter ----

namespace {

void writeText(ByteWriter& w, std::string_view s) {
    checkCount(s.size());
    // A text that is not UTF-8 could never be read back and would make the box unopenable.
    if (!base::isValidUtf8(s)) throw Error("Cannot write a text that is not valid UTF-8.");
    // The length counts bytes, not characters: "é" is stored with length 2.
    w.writeUint32(static_cast<std::uint32_t>(s.size()));
    w.writeBytes(s.data(), s.size());
}

}  // namespace

// Emits a type byte and then the data in the order readValue() consumes it, so the two switches
// must change together. Lists, maps and records recurse, and each nested value holds one more
// level of m_depth until it is finished.
void ByteWriter::writeValue(const Value& v) {
    using namespace frame;
    const NestingLevel level(m_depth);
    switch (v.kind()) {
        case Kind::None:
            writeByte(kTypeNone);
            return;
        case Kind::Integer:
            writeByte(kTypeInteger);
            // A double holds integers exactly up to 2^53; beyond that the nearest double is
            // stored, so 9007199254740993 comes back as 9007199254740992.
            writeDouble(static_cast<double>(v.asInteger()));
            return;
        case Kind::Double:
            writeByte(kTypeDouble);
            writeDouble(v.asDouble());
            return;
        case Kind::Bool:
            writeByte(kTypeBool);
            writeByte(v.asBool() ? 1 : 0);
            return;
        case Kind::Text:
            writeByte(kTypeText);
            writeText(*this, v.asText());
            return;
        case Kind::Bytes: {
            const auto& b = v.asBytes();
            checkCount(b.size());
            writeByte(kTypeBytes);
            writeUint32(static_cast<std::uint32_t>(b.size()));
            writeBytes(b.data(), b.size());
            return;
        }
        case Kind::IntList: {
            const auto& l = v.asIntList();
            checkCount(l.size());
            writeByte(kTypeIntList);
            writeUint32(static_cast<std::uint32_t>(l.size()));
            for (std::int64_t x : l) writeDouble(static_cast<double>(x));
            return;
        }
        case Kind::DoubleList: {
            const auto& l = v.asDoubleList();
            checkCount(l.size());
            writeByte(kTypeDoubleList);
            writeUint32(static_cast<std::uint32_t>(l.size()));
            for (double x : l) writeDouble(x);
            return;
        }
        case Kind::BoolList: {
            const auto& l = v.asBoolList();
            checkCount(l.size());
            writeByte(kTypeBoolList);
            writeUint32(static_cast<std::uint32_t>(l.size()));
            for (bool x : l) writeByte(x ? 1 : 0);
            return;
        }
        case Kind::TextList: {
            const auto& l = v.asTextList();
            checkCount(l.size());
            writeByte(kTypeTextList);
            writeUint32(static_cast<std::uint32_t>(l.size()));
            // Elements carry no type byte of their own and go through writeText(), so they use no
            // nesting level.
            for (const auto& s : l) writeText(*this, s);
            return;
        }
        case Kind::List: {
            const auto& l = v.asList();
            checkCount(l.size());
            writeByte(kTypeList);
            writeUint32(static_cast<std::uint32_t>(l.size()));
            for (const auto& x : l) writeValue(x);
            return;
        }
        case Kind::Map: {
            const auto& m = v.asMap();
            checkCount(m.size());
            writeByte(kTypeMap);
            writeUint32(static_cast<std::uint32_t>(m.size()));
            // Pairs go out in the map's own iteration order, key first, and the count is of pairs
            // rather than values.
            for (const auto& [k, x] : m) {
                writeValue(k);
                writeValue(x);
            }
            return;
        }
        case Kind::RefList: {
            const auto& r = v.asRefList();
            checkCount(r.keys.size());
            // The name's length has a single byte, unlike the four of an ordinary text, hence the
            // limit of 255.
            if (r.boxName.size() > 255) throw Error("Box name of a reference list is too long.");
            writeByte(kTypeRefList);
            writeUint32(static_cast<std::uint32_t>(r.keys.size()));
            writeByte(static_cast<std::uint8_t>(r.boxName.size()));
            writeBytes(r.boxName.data(), r.boxName.size());
            for (const Key& k : r.keys) writeKey(k);
            return;
        }
        case Kind::DateTime:
            // The room requested has to equal what putDateTime() fills: a type byte, an eight-byte
            // double and a flag byte.
            putDateTime(grow(kDateTimeBytes), v.asDateTime());
            return;
        case Kind::BigInt: {
            const std::string& s = v.asBigInt().decimal;
            // The number is kept as its decimal characters behind a one-byte length, so "12345"
            // takes five bytes after the type and length.
            if (s.size() > 255) throw Error("Big integer has more than 255 digits.");
            writeByte(kTypeBigInt);
            writeByte(static_cast<std::uint8_t>(s.size()));
            writeBytes(s.data(), s.size());
            return;
        }
        case Kind::Record: {
            const RecordPtr& rec = v.asRecord();
            // A missing registry, a null record and a record without an adapter all end in the
            // error below; typeName() is reached only when there is a record to name.
            const TypeAdapter* a = (m_registry && rec) ? m_registry->forRecord(*rec) : nullptr;
            if (!a) {
                throw Error("Cannot write, unknown type: " + (rec ? typeName(*rec) : "null") +
                            ". Did you forget to register an adapter?");
            }
            // Calls writeRecordData() and not writeRecord(), as this value already holds its
            // nesting level and would be counted twice.
            writeRecordData(*rec, *a);
            return;
        }
    }
}

// Entry for a caller that has already chosen the adapter: no registry lookup takes place, but the
// record still counts as one level.
void ByteWriter::writeRecord(const Record& r, const TypeAdapter& adapter) {
    const NestingLevel level(m_depth);
    writeRecordData(r, adapter);
}

// No length is stored for the record, so the adapter's read() must consume exactly the bytes its
// write() produced, or whatever follows is read from the wrong place.
void ByteWriter::writeRecordData(const Record& r, const TypeAdapter& adapter) {
    writeByte(static_cast<std::uint8_t>(frame::kTypeRecordBase + adapter.typeId()));
    adapter.write(*this, r);
}

std::uint8_t* putDateTime(std::uint8_t* p, const DateTime& d) {
    *p++ = frame::kTypeDateTime;
    // Time is stored in milliseconds, and reading multiplies by 1000: a stored 1500 becomes
    // 1500000 microseconds.
    p = putDouble(p, static_cast<double>(storedMillis(d.microsSinceEpoch)));
    *p++ = d.isUtc ? 1 : 0;
    return p;
}

void ByteWriter::writeIntegerKey(std::uint32_t key) {
    writeByte(frame::kKeyInteger);
    writeUint32(key);
}

void ByteWriter::writeKey(const Key& k) {
    if (k.isInteger()) {
        writeIntegerKey(k.asInteger());
    } else {
        const std::string& t = k.asText();
        writeByte(frame::kKeyText);
        // Text keys have a one-byte length, so "abc" becomes the kind byte, 3 and the three
        // characters. readKey() tells the two forms apart by the kind byte.
        writeByte(static_cast<std::uint8_t>(t.size()));
        writeBytes(t.data(), t.size());
    }
}

// ---- ByteReader ----

void ByteReader::notEnough() { throw Error("Not enough bytes available."); }

// Hands back a view and leaves copying to the caller; readValue() makes a std::string of it before
// keeping it.
std::string_view ByteReader::readTextData() {
    const std::uint32_t n = readUint32();
    const std::string_view s = readBytes(n);
    if (!base::isValidUtf8(s)) throw Error("Malformed UTF-8 in a stored text.");
    return s;
}

Key ByteReader::readKey() {
    const std::uint8_t kind = readByte();
    if (kind == frame::kKeyInteger) return Key::integer(readUint32());
    if (kind == frame::kKeyText) {
        const std::uint8_t n = readByte();
        const std::string_view s = readBytes(n);
        if (!base::isValidUtf8(s)) throw Error("Malformed UTF-8 in a stored text.");
        return Key::text(std::string(s));
    }
    throw Error("Unsupported key type. Frame might be corrupted.");
}

Value ByteReader::readValue() { return readValue(readByte()); }

namespace {

// Guards a stated element count against the bytes that remain, before reserving memory.
void checkRemaining(const ByteReader& r, std::uint64_t count, std::uint64_t minBytesEach) {
    // The product is taken in 64 bits because 4294967295 * 8 would wrap in 32. With 500 bytes
    // left, a count of 1000 integers needs 8000 and is refused. Passing only shows that the
    // smallest possible elements would fit; the reads that follow still check their own bytes.
    if (count * minBytesEach > r.remaining()) throw Error("Not enough bytes available.");
}

}  // namespace

bool ByteReader::checkCheapRecord() {
    // Looks at the type byte without consuming it. Each false return leaves the position
    // untouched, so the caller can still read the value the full way; true means the record has
    // been checked and passed over.
    if (m_pos >= m_size || m_data[m_pos] < frame::kTypeRecordBase || !m_registry) return false;
    const TypeAdapter* a = m_registry->byTypeByte(m_data[m_pos]);
    if (!a || !a->checksCheaply()) return false;
    ++m_pos;
    // Takes a level as readValue() does, so a checked record counts towards the same nesting limit
    // as one that is read.
    const NestingLevel level(m_depth);
    a->check(*this);
    return true;
}

// For callers that have already consumed the type byte. Built-in types return from the switch;
// other bytes fall through to the registry.
Value ByteReader::readValue(std::uint8_t typeByte) {
    using namespace frame;
    const NestingLevel level(m_depth);
    switch (typeByte) {
        case kTypeNone:
            return Value();
        case kTypeInteger:
            return Value(toInteger(readDouble()));
        case kTypeDouble:
            return Value(readDouble());
        case kTypeBool:
            // Any nonzero byte reads as true, though the writer produces only 0 and 1.
            return Value(readByte() != 0);
        case kTypeText:
            return Value(std::string(readTextData()));
        case kTypeBytes: {
            const std::uint32_t n = readUint32();
            const std::string_view b = readBytes(n);
            return Value::bytes(std::vector<std::uint8_t>(b.begin(), b.end()));
        }
        case kTypeIntList: {
            const std::uint32_t n = readUint32();
            checkRemaining(*this, n, 8);
            std::vector<std::int64_t> l(n);
            for (auto& x : l) x = toInteger(readDouble());
            return Value::intList(std::move(l));
        }
        case kTypeDoubleList: {
            const std::uint32_t n = readUint32();
            checkRemaining(*this, n, 8);
            std::vector<double> l(n);
            for (auto& x : l) x = readDouble();
            return Value::doubleList(std::move(l));
        }
        case kTypeBoolList: {
            const std::uint32_t n = readUint32();
            checkRemaining(*this, n, 1);
            std::vector<bool> l(n);
            for (std::uint32_t i = 0; i < n; ++i) l[i] = readByte() != 0;
            return Value::boolList(std::move(l));
        }
        case kTypeTextList: {
            const std::uint32_t n = readUint32();
            // Four is the size of an empty text, which is just its length.
            checkRemaining(*this, n, 4);
            std::vector<std::string> l;
            l.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) l.emplace_back(readTextData());
            return Value::textList(std::move(l));
        }
        case kTypeList: {
            const std::uint32_t n = readUint32();
            // The smallest element is a lone type byte, as for None.
            checkRemaining(*this, n, 1);
            List l;
            l.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) l.push_back(readValue());
            return Value(std::move(l));
        }
        case kTypeMap: {
            const std::uint32_t n = readUint32();
            // Two type bytes are the least a pair can take.
            checkRemaining(*this, n, 2);
            Map m;
            m.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                // Key and value are read in separate statements because the evaluation order of
                // function arguments is unspecified: two reads inside the emplace_back() call
                // could come out swapped.
                Value k = readValue();
                Value x = readValue();
                m.emplace_back(std::move(k), std::move(x));
            }
            return Value(std::move(m));
        }
        case kTypeRefList: {
            const std::uint32_t n = readUint32();
            const std::uint8_t m = readByte();
            RefList r;
            r.boxName = std::string(readBytes(m));
            // Checked after the name has been consumed, so that only bytes left for keys count.
            // Two is the smallest key: a kind byte and the zero length of an empty text.
            checkRemaining(*this, n, 2);
            r.keys.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) r.keys.push_back(readKey());
            return Value(std::move(r));
        }
        case kTypeDateTimeNoZone:
            // This form has no flag byte, so the result is marked as not UTC; putDateTime() writes
            // the form with the flag.
            return Value(DateTime{msToMicros(toInteger(readDouble())), false});
        case kTypeBigInt: {
            const std::uint8_t m = readByte();
            return Value(BigInt{std::string(readBytes(m))});
        }
        case kTypeDateTime: {
            const std::int64_t ms = toInteger(readDouble());
            const bool utc = readByte() != 0;
            return Value(DateTime{msToMicros(ms), utc});
        }
        default:
            break;
    }
    const TypeAdapter* a = m_registry ? m_registry->byTypeByte(typeByte) : nullptr;
    if (!a) {
        throw Error("Cannot read, unknown typeId: " + std::to_string(typeByte) +
                    ". Did you forget to register an adapter?");
    }
    // The level taken at the top is still held here, so values the adapter reads through this
    // reader nest below the record.
    return Value(a->read(*this));
}

}  // namespace store
