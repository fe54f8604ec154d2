// A server's robots.txt read into rules, and paths judged against them.
// Input: a robots.txt, then "\n--\n" and a path to judge.
#include "engine/urls/robots_rules.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const std::string_view text = input.Part();
    const std::string path = "/" + std::string(input.Rest());
    const TRobotsRules rules = ParseRobots(text);
    FUZZ_CHECK(!rules.DisallowAll);
    FUZZ_CHECK(rules.CrawlDelayMs >= 0 && rules.CrawlDelayMs <= kMaxCrawlDelayMs);
    // robots.txt itself is never kept from anyone.
    FUZZ_CHECK(rules.Allowed("/robots.txt"));
    const bool allowed = rules.Allowed(path);
    // The normalized form is stable: judging it again says the same.
    const std::string normal = RobotsPath(path);
    FUZZ_CHECK(RobotsPath(normal) == normal);
    FUZZ_CHECK(rules.Allowed(normal) == allowed);
    for (const TRobotsRule& rule : rules.Rules) {
        FUZZ_CHECK(!rule.Pattern.empty());
        // A rule without wildcards matches exactly the paths it begins.
        if (rule.Pattern.find_first_of("*$") == std::string::npos)
            FUZZ_CHECK(RobotsPatternMatches(rule.Pattern, normal) == normal.starts_with(rule.Pattern));
    }
    // A file that cannot be read at all keeps everything; a missing one nothing.
    FUZZ_CHECK(!RobotsForReply(503, text).Allowed(path));
    FUZZ_CHECK(RobotsForReply(404, text).Allowed(path));
    return 0;
}
