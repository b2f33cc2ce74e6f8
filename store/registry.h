#pragma once
// The record encoders of a store, by type byte and by record type. Internal: encoders see
// only the forward declaration in store/record_codec.h.

#include <array>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "store/record_codec.h"

namespace store {

class Registry {
public:
    // Throws store::Error when the id is outside [0, 223] or taken.
    void add(std::shared_ptr<const TypeAdapter> adapter);
    // The encoder filed under a type byte (32 + id), or null.
    const TypeAdapter* byTypeByte(std::uint8_t typeByte) const {
        return m_byTypeByte[typeByte].get();
    }
    // The encoder of exactly the record's type, else the first registered one that handles it.
    const TypeAdapter* forRecord(const Record& r) const;
    // The encoder registered for exactly this record type, or null.
    const TypeAdapter* forExactType(std::type_index type) const;

private:
    std::array<std::shared_ptr<const TypeAdapter>, 256> m_byTypeByte;
    std::vector<const TypeAdapter*> m_inOrder;
    // A store has a few adapters: a search in order compares type names by address, where
    // a hash table would hash the whole name for every record written.
    std::vector<std::pair<std::type_index, const TypeAdapter*>> m_exact;
};

}  // namespace store
