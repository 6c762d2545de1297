#include "gpu/ProgramBinaryCache.h"

#include <epoxy/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

namespace gpu {

namespace {

// The file's first bytes; a new layout takes a new one.
constexpr char kMagic[8] = {'T', 'S', 'L', 'P', 'R', 'O', 'G', '1'};

std::filesystem::path userCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::filesystem::path(cache) / "tessel" / "programs";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".cache" / "tessel" / "programs";
    return {};
}

std::string glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// FNV-1a: only names the file; the key inside it decides.
uint64_t hashOf(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

void append(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }

template <typename Number>
void appendNumber(std::string& out, Number value) {
    append(out, &value, sizeof(value));
}

class Reader {
public:
    explicit Reader(const std::string& bytes) : mBytes(bytes) {}

    template <typename Number>
    bool number(Number& value) {
        if (mBytes.size() - mAt < sizeof(value)) return false;
        std::memcpy(&value, mBytes.data() + mAt, sizeof(value));
        mAt += sizeof(value);
        return true;
    }
    bool span(uint64_t length, const char*& data) {
        if (mBytes.size() - mAt < length) return false;
        data = mBytes.data() + mAt;
        mAt += static_cast<size_t>(length);
        return true;
    }
    bool atEnd() const { return mAt == mBytes.size(); }

private:
    const std::string& mBytes;
    size_t mAt = 0;
};

// The whole regular file, or nothing: never waits on a FIFO or device, never reads past the bound.
std::optional<std::string> readBounded(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<uint64_t>(status.st_size) <= ProgramBinaryCache::kMaxFileBytes) {
        std::string buffer(static_cast<size_t>(status.st_size), '\0');
        size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got == buffer.size()) bytes = std::move(buffer);
    }
    ::close(fd);
    return bytes;
}

bool folderIsFull(const std::filesystem::path& folder) {
    std::error_code error;
    size_t files = 0;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (++files >= ProgramBinaryCache::kMaxFiles) return true;
    return false;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ProgramBinaryCache ProgramBinaryCache::forCurrentContext() { return inFolder(userCacheFolder()); }

ProgramBinaryCache ProgramBinaryCache::inFolder(const std::filesystem::path& folder) {
    // Asked only where the entry points exist: an unknown query would leave an error behind
    // for the renderer's own checks, and epoxy ends the process on a missing function.
    GLint formats = 0;
    if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary"))
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    const std::string driver = glText(GL_VENDOR) + '\n' + glText(GL_RENDERER) + '\n' + glText(GL_VERSION) + '\n' +
                               glText(GL_SHADING_LANGUAGE_VERSION);
    return ProgramBinaryCache(formats > 0 ? folder : std::filesystem::path(), driver);
}

std::string ProgramBinaryCache::key(const std::string& vertexSource, const std::string& fragmentSource) const {
    std::string text = mDriver;
    text += '\0';
    text += vertexSource;
    text += '\0';
    text += fragmentSource;
    return text;
}

std::filesystem::path ProgramBinaryCache::fileFor(const std::string& vertexSource,
                                                  const std::string& fragmentSource) const {
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.bin",
                  static_cast<unsigned long long>(hashOf(key(vertexSource, fragmentSource))));
    return mFolder / name;
}

unsigned int ProgramBinaryCache::load(const std::string& vertexSource, const std::string& fragmentSource) const {
    if (!enabled()) return 0;
    const std::optional<std::string> bytes = readBounded(fileFor(vertexSource, fragmentSource));
    if (!bytes) return 0;
    Reader reader(*bytes);
    const char* magic = nullptr;
    uint64_t keyLength = 0;
    const char* storedKey = nullptr;
    uint32_t format = 0;
    uint64_t binaryLength = 0;
    const char* binary = nullptr;
    if (!reader.span(sizeof(kMagic), magic) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 ||
        !reader.number(keyLength) || !reader.span(keyLength, storedKey) || !reader.number(format) ||
        !reader.number(binaryLength) || !reader.span(binaryLength, binary) || !reader.atEnd() || binaryLength == 0)
        return 0;
    const std::string wanted = key(vertexSource, fragmentSource);
    if (keyLength != wanted.size() || std::memcmp(storedKey, wanted.data(), wanted.size()) != 0) return 0;

    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, binary, static_cast<GLsizei>(binaryLength));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A refused binary may leave an error behind; the compile that follows must not see it.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (linked) return program;
    glDeleteProgram(program);
    return 0;
}

void ProgramBinaryCache::prepareForKeeping(unsigned int program) const {
    if (enabled()) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

void ProgramBinaryCache::keep(unsigned int program, const std::string& vertexSource,
                              const std::string& fragmentSource) const {
    if (!enabled()) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    std::string binary(static_cast<size_t>(length), '\0');
    GLsizei got = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &got, &format, binary.data());
    if (glGetError() != GL_NO_ERROR || got <= 0) return;
    binary.resize(static_cast<size_t>(got));

    const std::string wanted = key(vertexSource, fragmentSource);
    std::string bytes;
    append(bytes, kMagic, sizeof(kMagic));
    appendNumber<uint64_t>(bytes, wanted.size());
    bytes += wanted;
    appendNumber<uint32_t>(bytes, format);
    appendNumber<uint64_t>(bytes, binary.size());
    bytes += binary;
    if (bytes.size() > kMaxFileBytes) return;

    std::error_code error;
    std::filesystem::create_directories(mFolder, error);
    if (error || folderIsFull(mFolder)) return;
    const std::filesystem::path file = fileFor(vertexSource, fragmentSource);
    std::string temporary = file.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const bool written = writeAll(fd, bytes);
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace gpu
