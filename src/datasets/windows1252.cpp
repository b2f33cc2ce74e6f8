#include "datasets/windows1252.h"

#include "base/utf8.h"

namespace rawdata {

namespace {

// The characters Windows-1252 gives bytes 0x80-0x9F. The spreadsheet schools use on
// Windows saves CSV files in it, and puts exactly these into names: curly quotes, dashes,
// the euro sign. The five bytes it leaves undefined stay the C1 controls of Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const char32_t cp = (c >= 0x80 && c < 0xA0) ? kWindows1252High[c - 0x80] : c;
        if (cp < 0x80) {
            out += ch;
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string decodeWindows1252(std::string_view bytes) { return windows1252ToUtf8(bytes); }

std::string_view decodeText(const QByteArray& bytes, std::string& storage) {
    std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (base::isValidUtf8(view)) {
        if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
        return view;  // no copy of a large file
    }
    storage = windows1252ToUtf8(view);
    return storage;
}

std::string decodeText(const QByteArray& bytes) {
    std::string storage;
    return std::string(decodeText(bytes, storage));
}

}  // namespace rawdata
