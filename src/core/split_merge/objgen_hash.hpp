/*
 * Hashes a QPDF object id by packing the object number into the high 32 bits and the generation
 * into the low 32 bits.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <qpdf/QPDFObjGen.hh>

namespace kestrova {

// Lets object ids key unordered containers.
struct ObjGenHash {
    std::size_t operator()(const QPDFObjGen& og) const {
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(og.getObj())) << 32) |
            static_cast<std::uint32_t>(og.getGen());
        return std::hash<std::uint64_t>{}(key);
    }
};

}  // namespace kestrova
