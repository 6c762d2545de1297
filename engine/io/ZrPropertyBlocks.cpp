#include "engine/io/ZrPropertyBlocks.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>

#include <exiv2/exiv2.hpp>

#include "base/ZrLog.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrXmpLimits.h"

namespace zr::io {

void initialiseExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The engine's log carries its own lines; Exiv2's warnings about a file are not ours.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The XMP toolkit must be set up once before threads use it, and know our namespace
        // before it parses a packet that uses it. A packet naming a namespace the toolkit does
        // not know registers it as it is parsed, which this lock serialises between threads
        // (the grid reads sidecars and edit records on several at once).
        static std::mutex registry;
        Exiv2::XmpParser::initialize(
            [](void* data, bool lock) {
                auto* mutex = static_cast<std::mutex*>(data);
                if (lock)
                    mutex->lock();
                else
                    mutex->unlock();
            },
            &registry);
        Exiv2::XmpProperties::registerNs(kZrEditNamespace, kZrEditPrefix);
    });
}

namespace {

struct Group {
    const char* exiv2;     // Exiv2's group name
    const char* property;  // the sub-dictionary
    const char* prefix;    // dropped from the tag names in the dictionary
};

constexpr Group kGroups[] = {
    {"Image", "{TIFF}", ""},
    {"Photo", "{Exif}", ""},
    {"GPSInfo", "{GPS}", "GPS"},
};

// Tags that describe how the source stored its pixels or point at other blocks: they never
// describe the written image, and the profile, XMP and IPTC travel as blocks of their own.
const std::set<std::string>& layoutTags() {
    static const std::set<std::string> tags = {
        "Exif.Image.NewSubfileType", "Exif.Image.SubfileType", "Exif.Image.ImageWidth",
        "Exif.Image.ImageLength", "Exif.Image.BitsPerSample", "Exif.Image.Compression",
        "Exif.Image.PhotometricInterpretation", "Exif.Image.FillOrder",
        "Exif.Image.StripOffsets", "Exif.Image.SamplesPerPixel", "Exif.Image.RowsPerStrip",
        "Exif.Image.StripByteCounts", "Exif.Image.PlanarConfiguration", "Exif.Image.Predictor",
        "Exif.Image.TileWidth", "Exif.Image.TileLength", "Exif.Image.TileOffsets",
        "Exif.Image.TileByteCounts", "Exif.Image.SubIFDs", "Exif.Image.ExtraSamples",
        "Exif.Image.SampleFormat", "Exif.Image.JPEGInterchangeFormat",
        "Exif.Image.JPEGInterchangeFormatLength", "Exif.Image.ExifTag", "Exif.Image.GPSTag",
        "Exif.Image.InterColorProfile", "Exif.Image.XMLPacket", "Exif.Image.IPTCNAA",
        "Exif.Image.ImageResources", "Exif.Photo.InteroperabilityTag",
    };
    return tags;
}

// A camera raw file's development tags (the CFA pattern, and the block of tags from DNGVersion
// on: levels, colour matrices, neutrals, opcodes) describe its sensor data, not a developed
// image: a JPEG carrying DNGVersion and a colour matrix would misdescribe itself.
bool isRawDevelopmentTag(const Exiv2::Exifdatum& datum) {
    const uint16_t tag = datum.tag();
    return datum.groupName() == "Image" && (tag == 33421 || tag == 33422 || (tag >= 50706 && tag <= 51125));
}

bool isLayoutTag(const Exiv2::Exifdatum& datum) {
    return layoutTags().count(datum.key()) || isRawDevelopmentTag(datum);
}

const Group* groupOf(const std::string& exiv2Group) {
    for (const Group& group : kGroups)
        if (exiv2Group == group.exiv2) return &group;
    return nullptr;
}

bool isIntegerType(Exiv2::TypeId type) {
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return true;
    default:
        return false;
    }
}

bool isRationalType(Exiv2::TypeId type) {
    return type == Exiv2::unsignedRational || type == Exiv2::signedRational;
}

// The dictionary's form of a tag, or none when the tag stays out of the dictionary.
std::optional<ZrPropertyValue> representation(const Exiv2::Exifdatum& datum) {
    if (!groupOf(datum.groupName()) || isLayoutTag(datum)) return std::nullopt;
    const Exiv2::TypeId type = datum.typeId();
    const long count = datum.count();
    if (type == Exiv2::asciiString) {
        std::string text = datum.toString();
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    if (count == 1 && isIntegerType(type)) return static_cast<int64_t>(datum.toLong(0));
    if (count == 1 && isRationalType(type)) {
        Exiv2::Rational rational = datum.toRational(0);
        if (rational.second != 0)
            return static_cast<double>(rational.first) / static_cast<double>(rational.second);
    }
    if (count == 1 && (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble))
        return static_cast<double>(datum.toFloat(0));
    if (type == Exiv2::undefined && datum.size() > 64) return std::nullopt;
    return datum.toString();
}

std::string propertyName(const Group& group, const std::string& tag) {
    size_t length = std::strlen(group.prefix);
    if (length && tag.compare(0, length, group.prefix) == 0 && tag.size() > length)
        return tag.substr(length);
    return tag;
}

// An Exiv2 value of the given type read from the dictionary's form, or null when it does not fit.
Exiv2::Value::AutoPtr valueFor(Exiv2::TypeId type, const ZrPropertyValue& property) {
    std::string text;
    if (const auto* integer = std::get_if<int64_t>(&property)) {
        text = std::to_string(*integer);
        if (isRationalType(type)) text += "/1";
    } else if (const auto* real = std::get_if<double>(&property)) {
        if (!std::isfinite(*real)) return Exiv2::Value::AutoPtr();
        if (isRationalType(type)) {
            Exiv2::Rational rational = Exiv2::floatToRationalCast(static_cast<float>(*real));
            text = std::to_string(rational.first) + "/" + std::to_string(rational.second);
        } else if (isIntegerType(type)) {
            text = std::to_string(std::llround(*real));
        } else {
            text = std::to_string(*real);
        }
    } else if (const auto* string = std::get_if<std::string>(&property)) {
        text = *string;
    } else {
        return Exiv2::Value::AutoPtr();
    }
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
    if (value->read(text) != 0) return Exiv2::Value::AutoPtr();
    return value;
}

// A tag given twice in one directory (Orientation 6, then 8) has one meaning, the first, as
// libtiff and the EXIF readers of viewers take it; a second copy written back would contradict
// what the dictionary says.
void eraseRepeatedTags(Exiv2::ExifData& exif) {
    std::set<std::string> seen;
    for (auto it = exif.begin(); it != exif.end();)
        it = seen.insert(it->key()).second ? std::next(it) : exif.erase(it);
}

void eraseLayoutTags(Exiv2::ExifData& exif) {
    for (auto it = exif.begin(); it != exif.end();) {
        if (isLayoutTag(*it))
            it = exif.erase(it);
        else
            ++it;
    }
}

// Brings one group of the EXIF data in line with its sub-dictionary: tags the dictionary no
// longer holds go, changed and new ones are written, unchanged ones keep their exact encoding.
void applyGroup(Exiv2::ExifData& exif, const Group& group, const ZrProperties* properties) {
    for (auto it = exif.begin(); it != exif.end();) {
        bool dropped = it->groupName() == group.exiv2 && representation(*it) &&
                       (!properties || !properties->contains(propertyName(group, it->tagName())));
        it = dropped ? exif.erase(it) : std::next(it);
    }
    if (!properties) return;
    const std::string prefix = std::string("Exif.") + group.exiv2 + "." + group.prefix;
    for (const auto& [name, property] : properties->values()) {
        if (std::holds_alternative<std::shared_ptr<ZrProperties>>(property)) continue;
        try {
            Exiv2::ExifKey key(prefix + name);
            if (layoutTags().count(key.key())) continue;
            auto position = exif.findKey(key);
            if (position != exif.end()) {
                std::optional<ZrPropertyValue> current = representation(*position);
                if (current && *current == property) continue;
            }
            Exiv2::TypeId type = position != exif.end() ? position->typeId() : key.defaultTypeId();
            Exiv2::Value::AutoPtr value = valueFor(type, property);
            if (!value.get()) continue;
            if (position != exif.end())
                position->setValue(value.get());
            else
                exif.add(key, value.get());
        } catch (const std::exception&) {
            // A name Exiv2 does not know as a tag cannot be written; the rest still is.
        }
    }
}

std::optional<int64_t> positive(const ZrProperties& properties, const char* key) {
    std::optional<int64_t> value = properties.integer(key);
    if (!value || *value <= 0 || *value > UINT32_MAX) return std::nullopt;
    return value;
}

std::vector<uint8_t> exifForWriting(const ZrMetadataBlocks& blocks, const ZrProperties& properties) {
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::littleEndian;
    if (!blocks.exif.empty()) {
        try {
            Exiv2::ByteOrder read = Exiv2::ExifParser::decode(
                exif, blocks.exif.data(), static_cast<uint32_t>(blocks.exif.size()));
            if (read == Exiv2::invalidByteOrder)
                exif.clear();
            else
                order = read;
            eraseRepeatedTags(exif);
        } catch (const std::exception&) {
            exif.clear();
        }
    }
    for (const Group& group : kGroups) applyGroup(exif, group, properties.child(group.property));
    // The top-level values describe the written pixels and win over the groups' copies.
    if (std::optional<int64_t> orientation = positive(properties, "Orientation");
        orientation && *orientation <= UINT16_MAX)
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(*orientation);
    if (std::optional<int64_t> width = positive(properties, "PixelWidth"))
        exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(*width);
    if (std::optional<int64_t> height = positive(properties, "PixelHeight"))
        exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(*height);
    // The source's thumbnail shows the unedited photo (and what a crop removed).
    Exiv2::ExifThumb(exif).erase();
    eraseLayoutTags(exif);
    if (exif.empty()) return {};
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    return blob;
}

std::string xmpForWriting(const std::string& packet, const ZrProperties& properties) {
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, packet) != 0) return {};
    // The loaded file's edit record describes how that file was made, not this one.
    const std::string recordKeys = std::string("Xmp.") + kZrEditPrefix + ".";
    for (auto it = xmp.begin(); it != xmp.end();)
        it = it->key().compare(0, recordKeys.size(), recordKeys) == 0 ? xmp.erase(it) : std::next(it);
    auto update = [&](const char* key, std::optional<int64_t> value) {
        if (!value) return;
        auto position = xmp.findKey(Exiv2::XmpKey(key));
        if (position != xmp.end()) position->setValue(std::to_string(*value));
    };
    // A reader that trusts XMP over EXIF must not turn the upright pixels again.
    update("Xmp.tiff.Orientation", positive(properties, "Orientation"));
    update("Xmp.tiff.ImageWidth", positive(properties, "PixelWidth"));
    update("Xmp.tiff.ImageLength", positive(properties, "PixelHeight"));
    update("Xmp.exif.PixelXDimension", positive(properties, "PixelWidth"));
    update("Xmp.exif.PixelYDimension", positive(properties, "PixelHeight"));
    std::string written;
    if (Exiv2::XmpParser::encode(written, xmp) != 0) return {};
    return written;
}

std::vector<uint8_t> iptcResourceBlock(const std::vector<uint8_t>& records) {
    Exiv2::IptcData iptc;
    if (Exiv2::IptcParser::decode(iptc, records.data(), static_cast<uint32_t>(records.size())) != 0 ||
        iptc.empty())
        return {};
    Exiv2::DataBuf block = Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc);
    return std::vector<uint8_t>(block.pData_, block.pData_ + block.size_);
}

uint32_t bigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Only an RGB profile describes the RGB pixels every encoder writes: a CMYK JPEG's or a grey
// file's profile would misdescribe them.
bool isRgbProfile(const std::vector<uint8_t>& icc) {
    return icc.size() >= 132 && bigEndian32(icc.data()) == icc.size() &&
           std::memcmp(icc.data() + 16, "RGB ", 4) == 0 &&
           std::memcmp(icc.data() + 36, "acsp", 4) == 0;
}

// One line per file, however many of its blocks held the packet.
void leaveXmpOut(ZrMetadataBlocks& blocks, const std::string& refusal) {
    if (refusal.empty() || !blocks.xmpLeftOut.empty()) return;
    zr::logError("The XMP is left out: %s", refusal.c_str());
    blocks.xmpLeftOut = refusal;
}

}  // namespace

void limitXmp(ZrMetadataBlocks& blocks) {
    std::string refusal;
    if (!blocks.xmp.empty()) refusal = xmpRefusal(blocks.xmp);
    if (!refusal.empty()) blocks.xmp.clear();
    std::string inExif;
    if (emptyOversizedXmpTag(blocks.exif, inExif) && refusal.empty()) refusal = inExif;
    leaveXmpOut(blocks, refusal);
}

bool readContainerMetadata(Bytes bytes, ZrMetadataBlocks& blocks) {
    initialiseExiv2();
    try {
        // Exiv2 parses every packet it finds while it reads: one over the bounds is hidden first.
        std::string refusal;
        const std::optional<std::vector<uint8_t>> bounded = withoutOversizedXmp(bytes, refusal);
        if (bounded) {
            leaveXmpOut(blocks, refusal);
            bytes = Bytes{bounded->data(), bounded->size()};
        }
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data, static_cast<long>(bytes.size));
        if (!image.get()) return false;
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        eraseRepeatedTags(exif);
        if (blocks.icc.empty()) {
            if (image->iccProfileDefined()) {
                const Exiv2::DataBuf* profile = image->iccProfile();
                blocks.icc.assign(profile->pData_, profile->pData_ + profile->size_);
            } else if (auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.InterColorProfile"));
                       tag != exif.end() && tag->size() > 0) {
                blocks.icc.resize(tag->size());
                tag->copy(blocks.icc.data(), image->byteOrder());
            }
        }
        eraseLayoutTags(exif);
        // The decoder's own block (a PNG's first eXIf chunk, which libpng keeps) comes first.
        if (blocks.exif.empty() && !exif.empty()) {
            Exiv2::ByteOrder order = image->byteOrder();
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(
                blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
            blocks.exif = std::move(blob);
        }
        blocks.xmp = image->xmpPacket();
        if (!image->iptcData().empty()) {
            Exiv2::DataBuf records = Exiv2::IptcParser::encode(image->iptcData());
            blocks.iptc.assign(records.pData_, records.pData_ + records.size_);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<ZrProperties> propertiesFromBlocks(const ZrMetadataBlocks& blocks, int width,
                                                 int height) {
    initialiseExiv2();
    ZrProperties properties;
    properties.set("PixelWidth", static_cast<int64_t>(width));
    properties.set("PixelHeight", static_cast<int64_t>(height));
    if (blocks.exif.empty()) return properties;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, blocks.exif.data(), static_cast<uint32_t>(blocks.exif.size()));
        eraseRepeatedTags(exif);
        for (const Exiv2::Exifdatum& datum : exif) {
            const Group* group = groupOf(datum.groupName());
            std::optional<ZrPropertyValue> value = representation(datum);
            if (!group || !value) continue;
            auto* existing = properties.find(group->property);
            std::shared_ptr<ZrProperties> child;
            if (existing) child = std::get<std::shared_ptr<ZrProperties>>(*existing);
            if (!child) {
                child = std::make_shared<ZrProperties>();
                properties.set(group->property, child);
            }
            child->set(propertyName(*group, datum.tagName()), *value);
            if (datum.key() == "Exif.Image.Orientation" && std::holds_alternative<int64_t>(*value))
                properties.set("Orientation", *value);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return properties;
}

OutputBlocks blocksForWriting(const ZrMetadata& metadata, size_t maxXmpBytes) {
    initialiseExiv2();
    OutputBlocks out;
    const ZrMetadataBlocks& blocks = metadata.blocks();
    if (isRgbProfile(blocks.icc)) out.icc = blocks.icc;
    if (blocks.icc.empty() && blocks.colorCodes && !describesSrgb(*blocks.colorCodes)) {
        out.colorCodes = blocks.colorCodes;
        out.icc = profileFromColorCodes(*blocks.colorCodes);
    }
    const ZrProperties* properties = metadata.properties();
    // The file's own packet goes only with a dictionary, like its other blocks; the edit record
    // always.
    std::string carried;
    try {
        if (properties && !blocks.xmp.empty()) carried = xmpForWriting(blocks.xmp, *properties);
    } catch (const std::exception&) {
        carried.clear();
    }
    out.xmp = metadata.editRecord() ? xmpWithEditRecord(carried, *metadata.editRecord(), maxXmpBytes) : carried;
    if (!properties) return out;
    // Each block on its own: one that cannot be rebuilt is left out, the others are still written.
    try {
        out.exif = exifForWriting(blocks, *properties);
    } catch (const std::exception&) {
        out.exif.clear();
    }
    try {
        if (!blocks.iptc.empty()) out.iptcIrb = iptcResourceBlock(blocks.iptc);
    } catch (const std::exception&) {
        out.iptcIrb.clear();
    }
    return out;
}

}  // namespace zr::io
