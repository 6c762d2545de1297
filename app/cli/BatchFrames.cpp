#include "app/cli/BatchFrames.h"

#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace cli {
namespace {

class Writer {
public:
    explicit Writer(FrameKind kind) { mBytes.push_back(static_cast<char>(kind)); }

    void u8(uint8_t value) { mBytes.push_back(static_cast<char>(value)); }
    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) mBytes.push_back(static_cast<char>((value >> shift) & 0xff));
    }
    void u64(uint64_t value) {
        u32(static_cast<uint32_t>(value));
        u32(static_cast<uint32_t>(value >> 32));
    }
    void text(const std::string& value) {
        u32(static_cast<uint32_t>(value.size()));
        mBytes += value;
    }
    void texts(const std::vector<std::string>& values) {
        u32(static_cast<uint32_t>(values.size()));
        for (const std::string& value : values) text(value);
    }

    std::string frame() const {
        std::string framed(4, '\0');
        const auto size = static_cast<uint32_t>(mBytes.size());
        for (int i = 0; i < 4; ++i) framed[i] = static_cast<char>((size >> (8 * i)) & 0xff);
        return framed + mBytes;
    }

private:
    std::string mBytes;
};

class Reader {
public:
    // Past the kind byte; an empty payload has none, and nothing reads from it.
    explicit Reader(const std::string& payload) : mBytes(payload), mAt(payload.empty() ? 0 : 1) {}

    bool u8(uint8_t& value) {
        if (mBytes.size() - mAt < 1) return false;
        value = static_cast<uint8_t>(mBytes[mAt++]);
        return true;
    }
    bool u32(uint32_t& value) {
        if (mBytes.size() - mAt < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(static_cast<uint8_t>(mBytes[mAt++])) << (8 * i);
        return true;
    }
    bool u64(uint64_t& value) {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!u32(low) || !u32(high)) return false;
        value = uint64_t(high) << 32 | low;
        return true;
    }
    bool text(std::string& value) {
        uint32_t size = 0;
        if (!u32(size) || mBytes.size() - mAt < size) return false;
        value.assign(mBytes, mAt, size);
        mAt += size;
        return true;
    }
    bool texts(std::vector<std::string>& values) {
        uint32_t count = 0;
        if (!u32(count)) return false;
        values.clear();
        for (uint32_t i = 0; i < count; ++i) {
            // Each text takes at least its length: a count the frame cannot hold is refused
            // before anything is reserved for it.
            if (mBytes.size() - mAt < 4) return false;
            if (!text(values.emplace_back())) return false;
        }
        return true;
    }
    bool atEnd() const { return mAt == mBytes.size(); }

private:
    const std::string& mBytes;
    size_t mAt;
};

enum class ArgKind : uint8_t { Number = 0, Text = 1 };

// The length in a frame's first 4 bytes.
uint32_t frameLength(const char* header) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t(static_cast<uint8_t>(header[i])) << (8 * i);
    return length;
}

}  // namespace

std::string setupFrame(const WorkerSetup& setup) {
    const BatchSettings& settings = setup.settings;
    Writer writer(FrameKind::Setup);
    writer.u8(settings.verify ? 1 : 0);
    writer.u32(static_cast<uint32_t>(settings.maxSide));
    writer.u32(static_cast<uint32_t>(settings.encode.jpegQuality));
    writer.u8(settings.encode.jpegChroma == ZrChroma::full444 ? 1 : 0);
    writer.u32(static_cast<uint32_t>(settings.encode.longestSide));
    writer.u32(static_cast<uint32_t>(settings.encode.heicQuality));
    writer.u8(settings.encode.toSrgb ? 1 : 0);
    writer.u32(static_cast<uint32_t>(settings.steps.size()));
    for (const ZrRecipeStep& step : settings.steps) {
        writer.text(step.filter);
        writer.u32(static_cast<uint32_t>(step.args.size()));
        for (const auto& [name, value] : step.args) {
            writer.text(name);
            if (const double* number = std::get_if<double>(&value)) {
                writer.u8(static_cast<uint8_t>(ArgKind::Number));
                writer.u64(std::bit_cast<uint64_t>(*number));
            } else {
                writer.u8(static_cast<uint8_t>(ArgKind::Text));
                writer.text(std::get<std::string>(value));
            }
        }
    }
    writer.texts(setup.outputFolders);
    return writer.frame();
}

bool readSetup(const std::string& payload, WorkerSetup& setup) {
    Reader reader(payload);
    BatchSettings& settings = setup.settings;
    uint8_t verify = 0;
    uint32_t maxSide = 0;
    uint32_t quality = 0;
    uint8_t chroma = 0;
    uint32_t longestSide = 0;
    uint32_t heicQuality = 0;
    uint8_t toSrgb = 0;
    uint32_t steps = 0;
    if (!reader.u8(verify) || !reader.u32(maxSide) || !reader.u32(quality) || !reader.u8(chroma) ||
        !reader.u32(longestSide) || !reader.u32(heicQuality) || !reader.u8(toSrgb) || !reader.u32(steps) ||
        longestSide > static_cast<uint32_t>(INT32_MAX) || heicQuality > 100)
        return false;
    settings.verify = verify != 0;
    settings.maxSide = static_cast<int>(maxSide);
    settings.encode.jpegQuality = static_cast<int>(quality);
    settings.encode.jpegChroma = chroma == 1 ? ZrChroma::full444 : ZrChroma::subsampled420;
    settings.encode.longestSide = static_cast<int>(longestSide);
    settings.encode.heicQuality = static_cast<int>(heicQuality);
    settings.encode.toSrgb = toSrgb != 0;
    settings.steps.clear();
    for (uint32_t i = 0; i < steps; ++i) {
        ZrRecipeStep step;
        uint32_t args = 0;
        if (!reader.text(step.filter) || !reader.u32(args)) return false;
        for (uint32_t k = 0; k < args; ++k) {
            std::string name;
            uint8_t kind = 0;
            if (!reader.text(name) || !reader.u8(kind)) return false;
            if (kind == static_cast<uint8_t>(ArgKind::Number)) {
                uint64_t bits = 0;
                if (!reader.u64(bits)) return false;
                step.args[name] = std::bit_cast<double>(bits);
            } else if (kind == static_cast<uint8_t>(ArgKind::Text)) {
                std::string text;
                if (!reader.text(text)) return false;
                step.args[name] = std::move(text);
            } else {
                return false;
            }
        }
        settings.steps.push_back(std::move(step));
    }
    return reader.texts(setup.outputFolders) && reader.atEnd();
}

std::string fileFrame(uint64_t index, const BatchFile& file) {
    Writer writer(FrameKind::File);
    writer.u64(index);
    writer.text(file.input);
    writer.text(file.output);
    return writer.frame();
}

bool readFile(const std::string& payload, uint64_t& index, BatchFile& file) {
    Reader reader(payload);
    return reader.u64(index) && reader.text(file.input) && reader.text(file.output) && reader.atEnd();
}

std::string doneFrame(uint64_t index, const FileOutcome& outcome) {
    Writer writer(FrameKind::Done);
    writer.u64(index);
    writer.u8(outcome.ok ? 1 : 0);
    writer.text(outcome.reason);
    writer.text(outcome.report);
    writer.texts(outcome.messages);
    return writer.frame();
}

bool readDone(const std::string& payload, FileDoneFrame& done) {
    Reader reader(payload);
    uint8_t ok = 0;
    if (!reader.u64(done.index) || !reader.u8(ok) || !reader.text(done.outcome.reason) ||
        !reader.text(done.outcome.report) || !reader.texts(done.outcome.messages))
        return false;
    done.outcome.ok = ok != 0;
    return reader.atEnd();
}

std::string lineFrame(const std::string& line) {
    Writer writer(FrameKind::Line);
    writer.text(line);
    return writer.frame();
}

bool readLine(const std::string& payload, std::string& line) {
    Reader reader(payload);
    return reader.text(line) && reader.atEnd();
}

std::optional<FrameKind> frameKind(const std::string& payload) {
    if (payload.empty()) return std::nullopt;
    return static_cast<FrameKind>(payload.front());
}

bool takeFrame(std::string& buffer, std::string& payload, bool& valid) {
    valid = true;
    if (buffer.size() < 4) return false;
    const uint32_t length = frameLength(buffer.data());
    if (length > kMaxFrameBytes) {
        valid = false;
        return false;
    }
    if (buffer.size() - 4 < length) return false;
    payload.assign(buffer, 4, length);
    buffer.erase(0, 4 + size_t(length));
    return true;
}

namespace {

bool readExactly(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

bool readFrame(int fd, std::string& payload) {
    char header[4];
    if (!readExactly(fd, header, sizeof(header))) return false;
    const uint32_t length = frameLength(header);
    if (length > kMaxFrameBytes) return false;
    payload.resize(length);
    return readExactly(fd, payload.data(), length);
}

bool writeFrame(int fd, const std::string& frame) {
    const char* data = frame.data();
    size_t left = frame.size();
    while (left > 0) {
        const ssize_t sent = ::send(fd, data, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

}  // namespace cli
