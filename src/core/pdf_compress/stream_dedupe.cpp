#include "core/pdf_compress/stream_dedupe.hpp"

#include <functional>
#include <map>
#include <memory>
#include <qpdf/Buffer.hh>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {
namespace {

std::string_view view_of(const Buffer& bytes) {
    return {reinterpret_cast<const char*>(bytes.getBuffer()), bytes.getSize()};
}

// A stream met before: its dictionary without /Length (which may be written either way); its
// bytes are read again only when another stream's hash matches, so they are not all kept.
struct SeenStream {
    std::string dictionary;
    QPDFObjectHandle stream;
};

// Points every reference to a replaced object, in this direct value and the ones inside it, at
// its replacement.
void redirect(QPDFObjectHandle value, const std::map<QPDFObjGen, QPDFObjectHandle>& replaced) {
    if (value.isStream()) value = value.getDict();
    if (value.isDictionary()) {
        for (const std::string& key : value.getKeys()) {
            QPDFObjectHandle item = value.getKey(key);
            if (item.isIndirect()) {
                if (const auto found = replaced.find(item.getObjGen()); found != replaced.end()) {
                    value.replaceKey(key, found->second);
                }
            } else {
                redirect(item, replaced);
            }
        }
    } else if (value.isArray()) {
        const int count = value.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle item = value.getArrayItem(i);
            if (item.isIndirect()) {
                if (const auto found = replaced.find(item.getObjGen()); found != replaced.end()) {
                    value.setArrayItem(i, found->second);
                }
            } else {
                redirect(item, replaced);
            }
        }
    }
}

}  // namespace

std::size_t merge_identical_streams(QPDF& pdf) {
    std::unordered_map<std::size_t, std::vector<SeenStream>> seen;
    std::map<QPDFObjGen, QPDFObjectHandle> replaced;
    const std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
    for (QPDFObjectHandle object : objects) {
        if (!object.isStream()) continue;
        QPDFObjectHandle dict = object.getDict().shallowCopy();
        dict.removeKey("/Length");
        std::string dictionary = dict.unparse();
        std::shared_ptr<Buffer> bytes;
        try {
            bytes = object.getRawStreamData();
        } catch (const std::exception&) {
            continue;  // unreadable data is left where it is
        }
        const std::size_t hash = std::hash<std::string_view>{}(dictionary)*31 ^
                                 std::hash<std::string_view>{}(view_of(*bytes));
        auto& candidates = seen[hash];
        bool merged = false;
        for (SeenStream& other : candidates) {
            if (other.dictionary == dictionary &&
                view_of(*other.stream.getRawStreamData()) == view_of(*bytes)) {
                replaced.emplace(object.getObjGen(), other.stream);
                merged = true;
                break;
            }
        }
        if (!merged) candidates.push_back({std::move(dictionary), object});
    }
    if (replaced.empty()) return 0;
    for (QPDFObjectHandle object : objects) redirect(object, replaced);
    redirect(pdf.getTrailer(), replaced);
    return replaced.size();
}

}  // namespace kestrova
