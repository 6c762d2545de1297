#include "tests/support/Transicc.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace test {

std::vector<RgbValue> transicc(const std::filesystem::path& folder, const std::vector<uint8_t>& from,
                               const std::vector<uint8_t>& to, const std::vector<RgbValue>& values) {
    auto profileArgument = [&](const std::vector<uint8_t>& profile, const char* name) {
        if (profile.empty()) return std::string("'*sRGB'");
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(profile.data()), static_cast<std::streamsize>(profile.size()));
        return "'" + path + "'";
    };
    const std::string in = (folder / "transicc-in.txt").string();
    const std::string out = (folder / "transicc-out.txt").string();
    {
        std::ofstream file(in);
        for (const RgbValue& value : values) file << value[0] << ' ' << value[1] << ' ' << value[2] << '\n';
    }
    const std::string command = "transicc -t0 -b -s -n -i" + profileArgument(from, "transicc-from.icc") + " -o" +
                                profileArgument(to, "transicc-to.icc") + " < '" + in + "' > '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<RgbValue> converted;
    std::ifstream file(out);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream numbers(line);
        RgbValue value{};
        if (numbers >> value[0] >> value[1] >> value[2]) converted.push_back(value);
    }
    return converted;
}

}  // namespace test
