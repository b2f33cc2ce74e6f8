/*
 * Builds, reads and compares the keys and values of the store. Keys pass through factories that
 * check their limits before the private constructor runs. A value is a variant: small data sits in
 * it directly, while lists and maps sit behind shared pointers to const, so the accessors come in
 * two forms, one for each layout. kind() translates the variant's index, and the accessors use it
 * to word their errors.
 */
#include "store/value.h"

#include <string>

#include "base/utf8.h"
#include "store/frame_format.h"

namespace store {

Key Key::integer(std::int64_t value) {
    // The test is made on the signed 64-bit value, before the narrowing cast: -1 would otherwise
    // wrap to 4294967295, and 4294967296 to 0.
    if (value < 0 || value > frame::kMaxIntegerKey) {
        throw Error("Integer key out of range (0 to 4294967295): " + std::to_string(value));
    }
    return Key(static_cast<std::uint32_t>(value));
}

Key Key::text(std::string utf8) {
    // The limit counts bytes, not characters, because a key's length is written as one byte: 128
    // two-byte letters make 256 bytes and are refused.
    if (utf8.size() > frame::kMaxTextKeyBytes) {
        throw Error("Text key longer than 255 bytes in UTF-8 (" + std::to_string(utf8.size()) +
                    " bytes).");
    }
    if (!base::isValidUtf8(utf8)) throw Error("Text key is not valid UTF-8.");
    return Key(std::move(utf8));
}

std::strong_ordering operator<=>(const Key& a, const Key& b) {
    if (a.isInteger() != b.isInteger()) {
        return a.isInteger() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a.isInteger()) return a.asInteger() <=> b.asInteger();
    // This differs from byte order above U+FFFF: U+1F600 starts with the unit D83D and so sorts
    // before U+FF5E, although its UTF-8 bytes sort after it.
    return base::compareUtf16(a.asText(), b.asText());
}

Value Value::bytes(std::vector<std::uint8_t> v) {
    Value r;
    // Even an empty vector gets an allocation, because getSharedOrThrow dereferences the pointer
    // without testing it. The other list factories below do the same.
    r.m_v = std::make_shared<const std::vector<std::uint8_t>>(std::move(v));
    return r;
}
Value Value::intList(std::vector<std::int64_t> v) {
    Value r;
    r.m_v = std::make_shared<const std::vector<std::int64_t>>(std::move(v));
    return r;
}
Value Value::doubleList(std::vector<double> v) {
    Value r;
    r.m_v = std::make_shared<const std::vector<double>>(std::move(v));
    return r;
}
Value Value::boolList(std::vector<bool> v) {
    Value r;
    r.m_v = std::make_shared<const std::vector<bool>>(std::move(v));
    return r;
}
Value Value::textList(std::vector<std::string> v) {
    Value r;
    r.m_v = std::make_shared<const std::vector<std::string>>(std::move(v));
    return r;
}

Kind Value::kind() const {
    // Follows the order of the alternatives in Storage.
    static constexpr Kind kKinds[] = {
        Kind::None,    Kind::Integer,    Kind::Double,   Kind::Bool,     Kind::Text, Kind::Bytes,
        Kind::IntList, Kind::DoubleList, Kind::BoolList, Kind::TextList, Kind::List, Kind::Map,
        Kind::RefList, Kind::DateTime,   Kind::BigInt,   Kind::Record,
    };
    // Catches a missing entry but not two swapped ones: DateTime must stay at index 13 and BigInt
    // at 14, although their type bytes are 18 and 17.
    static_assert(std::size(kKinds) == std::variant_size_v<Storage>);
    return kKinds[m_v.index()];
}

namespace {

const char* kindName(Kind k) {
    switch (k) {
        case Kind::None:
            return "none";
        case Kind::Integer:
            return "an integer";
        case Kind::Double:
            return "a floating-point number";
        case Kind::Bool:
            return "a boolean";
        case Kind::Text:
            return "a text";
        case Kind::Bytes:
            return "a byte list";
        case Kind::IntList:
            return "an integer list";
        case Kind::DoubleList:
            return "a floating-point list";
        case Kind::BoolList:
            return "a boolean list";
        case Kind::TextList:
            return "a text list";
        case Kind::List:
            return "a list";
        case Kind::Map:
            return "a map";
        case Kind::RefList:
            return "a reference list";
        case Kind::DateTime:
            return "a date and time";
        case Kind::BigInt:
            return "a big integer";
        case Kind::Record:
            return "a record";
    }
    return "a value";
}

template <class T, class V>
const T& getOrThrow(const V& v, Kind actual, Kind wanted) {
    // The reference points into the variant itself, so it lasts only until that Value is changed
    // or destroyed.
    if (auto p = std::get_if<T>(&v)) return *p;
    // Asking a text for its integer gives "Expected an integer, found a text."; the names carry
    // their articles to fit here.
    throw Error(std::string("Expected ") + kindName(wanted) + ", found " + kindName(actual) + ".");
}

template <class T, class V>
const T& getSharedOrThrow(const V& v, Kind actual, Kind wanted) {
    // The first star reaches the shared pointer in the variant, the second the data it owns.
    // Copies of the Value share that data.
    if (auto p = std::get_if<std::shared_ptr<const T>>(&v)) return **p;
    throw Error(std::string("Expected ") + kindName(wanted) + ", found " + kindName(actual) + ".");
}

}  // namespace

std::int64_t Value::asInteger() const {
    return getOrThrow<std::int64_t>(m_v, kind(), Kind::Integer);
}
// Nothing is converted: a value made from the integer 3 throws here rather than giving 3.0.
double Value::asDouble() const { return getOrThrow<double>(m_v, kind(), Kind::Double); }
bool Value::asBool() const { return getOrThrow<bool>(m_v, kind(), Kind::Bool); }
const std::string& Value::asText() const {
    return getOrThrow<std::string>(m_v, kind(), Kind::Text);
}
const std::vector<std::uint8_t>& Value::asBytes() const {
    return getSharedOrThrow<std::vector<std::uint8_t>>(m_v, kind(), Kind::Bytes);
}
const std::vector<std::int64_t>& Value::asIntList() const {
    return getSharedOrThrow<std::vector<std::int64_t>>(m_v, kind(), Kind::IntList);
}
const std::vector<double>& Value::asDoubleList() const {
    return getSharedOrThrow<std::vector<double>>(m_v, kind(), Kind::DoubleList);
}
const std::vector<bool>& Value::asBoolList() const {
    return getSharedOrThrow<std::vector<bool>>(m_v, kind(), Kind::BoolList);
}
const std::vector<std::string>& Value::asTextList() const {
    return getSharedOrThrow<std::vector<std::string>>(m_v, kind(), Kind::TextList);
}
const List& Value::asList() const { return getSharedOrThrow<List>(m_v, kind(), Kind::List); }
const Map& Value::asMap() const { return getSharedOrThrow<Map>(m_v, kind(), Kind::Map); }
const RefList& Value::asRefList() const {
    return getSharedOrThrow<RefList>(m_v, kind(), Kind::RefList);
}
const DateTime& Value::asDateTime() const {
    return getOrThrow<DateTime>(m_v, kind(), Kind::DateTime);
}
const BigInt& Value::asBigInt() const { return getOrThrow<BigInt>(m_v, kind(), Kind::BigInt); }
const RecordPtr& Value::asRecord() const {
    // The pointer is itself the stored alternative, so it is returned as held: a value made from a
    // null RecordPtr still has the kind Record and gives null here.
    return getOrThrow<RecordPtr>(m_v, kind(), Kind::Record);
}

const Map* Value::ifMap() const {
    auto p = std::get_if<std::shared_ptr<const Map>>(&m_v);
    return p ? p->get() : nullptr;
}

const Value* Value::find(std::string_view textKey) const {
    const Map* m = ifMap();
    if (!m) return nullptr;
    for (const auto& [k, v] : *m) {
        // A linear scan in stored order: with duplicate keys the first wins. Keys of other kinds
        // are passed over, so "5" does not find the integer key 5.
        if (const std::string* t = k.ifText(); t && *t == textKey) return &v;
    }
    return nullptr;
}

bool operator==(const Value& a, const Value& b) {
    // Different alternatives are never equal, so the integer 1 differs from the double 1.0. The
    // std::get below also relies on this test, as it would throw on a mismatch.
    if (a.m_v.index() != b.m_v.index()) return false;
    return std::visit(
        [&b](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b.m_v);
            // Must come before the general pointer case, which would try to compare the records
            // themselves, and Record has no equality operator.
            if constexpr (std::is_same_v<T, RecordPtr>) {
                return x == y;  // records compare by identity
            } else if constexpr (std::is_same_v<T, std::shared_ptr<const RefList>>) {
                return x == y || (x->boxName == y->boxName && x->keys == y->keys);
            } else if constexpr (requires { *x; }) {
                // Shared data is equal at once, without a walk through it; a list holding NaN
                // therefore equals its own copies but not one built separately. Lists and maps
                // recurse through this operator, and maps with the same pairs in another order
                // differ.
                return x == y || *x == *y;
            } else {
                // A DateTime compares its UTC flag too, and a BigInt its decimal text, so "1" and
                // "01" differ.
                return x == y;
            }
        },
        a.m_v);
}

}  // namespace store
