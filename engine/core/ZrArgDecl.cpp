/*
 * Decides which values a declared argument takes, writes that set as text and finds close matches
 * for mistyped names. A range has one of three kinds, fixed by the factory function that made it;
 * allows and text switch on the kind and read the fields that factory filled. zrNearestNames
 * reduces both sides with zrNameKey before editDistance compares them, so case, blanks, dashes and
 * underscores cost nothing.
 */
#include "engine/core/ZrArgDecl.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

ZrArgRange ZrArgRange::interval(double min, double max, double slack) {
    ZrArgRange range;
    range.mKind = Kind::Interval;
    range.mMin = min;
    range.mMax = max;
    range.mSlack = slack;
    return range;
}

ZrArgRange ZrArgRange::multipleOf(int32_t step) {
    ZrArgRange range;
    range.mKind = Kind::MultipleOf;
    range.mStep = step;
    return range;
}

ZrArgRange ZrArgRange::oneOf(const ZrArgChoices& (*choices)()) {
    ZrArgRange range;
    range.mKind = Kind::Choices;
    range.mChoices = choices;
    return range;
}

const ZrArgChoices& ZrArgRange::choices() const {
    static const ZrArgChoices kNone;
    // The result is a reference, so the empty list for the other kinds has to be static.
    return mChoices ? mChoices() : kNone;
}

bool ZrArgRange::allows(double value) const {
    if (std::isnan(value)) return false;
    switch (mKind) {
    case Kind::Interval:
        // With interval(0, 1, 0.01) a value of 1.005 passes, though text() still reads 0..1.
        return value >= mMin - mSlack && value <= mMax + mSlack;
    case Kind::MultipleOf:
        // Negative multiples pass, since fmod(-90, 90) is -0, which equals 0. Infinity fails
        // because its fmod is NaN.
        return value == std::trunc(value) && std::fmod(value, mStep) == 0;
    case Kind::Choices:
        for (const ZrArgChoice& choice : choices())
            if (value == choice.value) return true;
        return false;
    }
    return false;
}

namespace {

// Choices with a short name each read best in full; long tables read best as runs of ids.
constexpr size_t kChoicesSpelledOut = 6;

std::string runsText(const ZrArgChoices& choices) {
    std::vector<int32_t> values;
    for (const ZrArgChoice& choice : choices) values.push_back(choice.value);
    std::sort(values.begin(), values.end());
    std::string text;
    for (size_t i = 0; i < values.size();) {
        size_t end = i;
        while (end + 1 < values.size() && values[end + 1] == values[end] + 1) ++end;
        if (!text.empty()) text += ", ";
        text += std::to_string(values[i]);
        // A run of two is written as a pair and a longer one as a span: 4, 5, 7, 8, 9 gives "4, 5,
        // 7..9".
        if (end > i) text += (end == i + 1 ? ", " : "..") + std::to_string(values[end]);
        i = end + 1;
    }
    return text;
}

}  // namespace

std::string ZrArgRange::text() const {
    switch (mKind) {
    case Kind::Interval:
        return zrNumberText(mMin) + ".." + zrNumberText(mMax);
    case Kind::MultipleOf:
        return "multiples of " + std::to_string(mStep);
    case Kind::Choices: {
        const ZrArgChoices& all = choices();
        if (all.size() > kChoicesSpelledOut) return runsText(all);
        std::string text;
        for (const ZrArgChoice& choice : all) {
            if (!text.empty()) text += ", ";
            text += std::to_string(choice.value);
            if (!choice.names.empty()) text += " (" + choice.names.front() + ")";
        }
        return text;
    }
    }
    return {};
}

std::string zrNumberText(double value) {
    char buffer[64];
    auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (status != std::errc()) return "?";
    return std::string(buffer, end);
}

std::string zrNameKey(const std::string& name) {
    std::string key;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t') continue;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for non-ASCII bytes.
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

namespace {

size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the distance table is enough: before pass i, row[j] is the distance between the
    // first i - 1 characters of a and the first j of b. diagonal keeps the upper-left value that
    // the pass has just overwritten.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> zrNearestNames(const std::string& name,
                                        const std::vector<std::string>& candidates) {
    // Names longer than this are not mistyped names; comparing them costs for nothing.
    constexpr size_t kLongestCompared = 64;
    std::string key = zrNameKey(name);
    if (key.size() > kLongestCompared) return {};
    // The allowance grows with the name: a key of 3 letters may differ by 2 edits, one of 9 by 4.
    size_t limit = key.size() / 3 + 1;
    std::vector<std::pair<size_t, std::string>> near;
    for (const std::string& candidate : candidates) {
        std::string candidateKey = zrNameKey(candidate);
        size_t distance = editDistance(key, candidateKey);
        // A name that starts the same way is near too: "cine" for "Cinematic".
        bool prefix = key.size() >= 3 && candidateKey.rfind(key, 0) == 0;
        // "cine" is 5 edits from "cinematic" with a limit of 2, so only the prefix test admits it;
        // counting it as 0 ranks it with exact matches.
        if (distance <= limit || prefix) near.emplace_back(prefix ? 0 : distance, candidate);
    }
    // A stable sort keeps equally near names in the order of the candidates.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& [distance, candidate] : near) {
        // A candidate listed twice must not take up two of the three places.
        if (std::find(names.begin(), names.end(), candidate) != names.end()) continue;
        names.push_back(candidate);
        if (names.size() == 3) break;
    }
    return names;
}
