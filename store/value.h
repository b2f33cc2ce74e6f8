#pragma once
// Keys and values of the store. Free of Qt.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace store {

// Every failure the store itself reports. what() is the store's message text.
// File operations may also throw std::system_error, which passes through unchanged.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest text key, in UTF-8 bytes: a caller with a longer name leaves its record out.
inline constexpr std::size_t kMaxTextKeyBytes = 255;

// An integer key in [0, 4294967295] or a text key of at most kMaxTextKeyBytes UTF-8 bytes.
// The factories refuse anything outside those limits with store::Error.
class Key {
public:
    static Key integer(std::int64_t value);
    static Key text(std::string utf8);

    bool isInteger() const { return std::holds_alternative<std::uint32_t>(m_value); }
    bool isText() const { return !isInteger(); }
    std::uint32_t asInteger() const { return std::get<std::uint32_t>(m_value); }
    const std::string& asText() const { return std::get<std::string>(m_value); }

    // Box order: integers ascending before texts; texts by UTF-16 code units.
    friend std::strong_ordering operator<=>(const Key& a, const Key& b);
    friend bool operator==(const Key& a, const Key& b) { return a.m_value == b.m_value; }

private:
    explicit Key(std::variant<std::uint32_t, std::string> v) : m_value(std::move(v)) {}
    std::variant<std::uint32_t, std::string> m_value;
};

// An instant with microsecond precision and whether it is a UTC or a local time.
// On disk only whole milliseconds survive (floored).
struct DateTime {
    std::int64_t microsSinceEpoch = 0;
    bool isUtc = false;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// An arbitrarily large integer, held as its decimal text.
struct BigInt {
    std::string decimal;
    friend bool operator==(const BigInt&, const BigInt&) = default;
};

// Base of every record type that a registered TypeAdapter encodes.
// Records are immutable once stored and shared between the store and its readers.
class Record {
public:
    virtual ~Record() = default;
};
using RecordPtr = std::shared_ptr<const Record>;

enum class Kind {
    None,        // type byte 0
    Integer,     // 1
    Double,      // 2
    Bool,        // 3
    Text,        // 4
    Bytes,       // 5
    IntList,     // 6
    DoubleList,  // 7
    BoolList,    // 8
    TextList,    // 9
    List,        // 10
    Map,         // 11
    RefList,     // 12
    DateTime,    // 18 (16 reads back as a local DateTime)
    BigInt,      // 17
    Record,      // 32 + type id
};

class Value;
using List = std::vector<Value>;
// A map keeps its entries in their own (insertion or stored) order.
using Map = std::vector<std::pair<Value, Value>>;

struct RefList {
    std::string boxName;
    std::vector<Key> keys;
};

// A tagged value. Copying is cheap: lists, maps and records are shared, immutable.
class Value {
public:
    Value() = default;  // none
    Value(std::nullptr_t) {}
    Value(std::int64_t v) : m_v(v) {}
    Value(int v) : m_v(static_cast<std::int64_t>(v)) {}
    Value(double v) : m_v(v) {}
    Value(bool v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(DateTime v) : m_v(v) {}
    Value(BigInt v) : m_v(std::move(v)) {}
    Value(RecordPtr v) : m_v(std::move(v)) {}
    Value(List v) : m_v(std::make_shared<const List>(std::move(v))) {}
    Value(Map v) : m_v(std::make_shared<const Map>(std::move(v))) {}
    Value(RefList v) : m_v(std::make_shared<const RefList>(std::move(v))) {}
    static Value bytes(std::vector<std::uint8_t> v);
    static Value intList(std::vector<std::int64_t> v);
    static Value doubleList(std::vector<double> v);
    static Value boolList(std::vector<bool> v);
    static Value textList(std::vector<std::string> v);

    Kind kind() const;
    bool isNone() const { return std::holds_alternative<std::monostate>(m_v); }

    // The accessors throw store::Error when the value is of another kind.
    std::int64_t asInteger() const;
    double asDouble() const;
    bool asBool() const;
    const std::string& asText() const;
    const std::vector<std::uint8_t>& asBytes() const;
    const std::vector<std::int64_t>& asIntList() const;
    const std::vector<double>& asDoubleList() const;
    const std::vector<bool>& asBoolList() const;
    const std::vector<std::string>& asTextList() const;
    const List& asList() const;
    const Map& asMap() const;
    const RefList& asRefList() const;
    const DateTime& asDateTime() const;
    const BigInt& asBigInt() const;
    const RecordPtr& asRecord() const;

    // Null when the value is of another kind.
    const std::int64_t* ifInteger() const { return std::get_if<std::int64_t>(&m_v); }
    const double* ifDouble() const { return std::get_if<double>(&m_v); }
    const std::string* ifText() const { return std::get_if<std::string>(&m_v); }
    const Map* ifMap() const;
    template <class R>
    const R* ifRecord() const {
        auto p = std::get_if<RecordPtr>(&m_v);
        return p ? dynamic_cast<const R*>(p->get()) : nullptr;
    }

    // In a map value: the value under a text key, or null when the key is absent
    // or this is not a map.
    const Value* find(std::string_view textKey) const;

    // Structural equality (records compare by identity).
    friend bool operator==(const Value& a, const Value& b);

private:
    using Storage = std::variant<
        std::monostate, std::int64_t, double, bool, std::string,
        std::shared_ptr<const std::vector<std::uint8_t>>,
        std::shared_ptr<const std::vector<std::int64_t>>,
        std::shared_ptr<const std::vector<double>>, std::shared_ptr<const std::vector<bool>>,
        std::shared_ptr<const std::vector<std::string>>, std::shared_ptr<const List>,
        std::shared_ptr<const Map>, std::shared_ptr<const RefList>, DateTime, BigInt, RecordPtr>;
    Storage m_v;
};

}  // namespace store
