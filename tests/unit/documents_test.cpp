// Checks that what is written about the command line elsewhere agrees with
// the table of options the program reads it by: the manual page's synopsis
// and its list of options, the bash completion, and the version of the
// newest entry of the change log. Reads the project's own files, so it runs
// apart from the unit tests (which also run as a user who may not read them).
#include "commandline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The text of a file of the project.
std::string projectFile(const std::string &name)
{
    std::ifstream in(std::string(GRADEBOOK_SOURCE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name << " cannot be read";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each option, "--report" and "-h", with the file names it takes ("FILE").
typedef std::map<std::string, std::string> OptionForms;

// The options of the table, as every document must show them.
OptionForms tableForms()
{
    int count = 0;
    const CommandOption *options = commandOptions(&count);
    OptionForms forms;
    for (int row = 0; row < count; row++) {
        forms[std::string("--") + options[row].name] = options[row].arguments;
        if (options[row].shortName[0] != '\0')
            forms[std::string("-") + options[row].shortName] = options[row].arguments;
    }
    return forms;
}

// The lines of section (by its .SH heading) of the manual page.
std::string manualSection(const std::string &page, const std::string &heading)
{
    size_t start = page.find(".SH " + heading + "\n");
    EXPECT_NE(start, std::string::npos) << "no section " << heading;
    if (start == std::string::npos)
        return "";
    start = page.find('\n', start) + 1;
    size_t end = page.find("\n.SH ", start);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The options that troff text names, line by line, with the file names
// written after each on its line (words in capitals, or in brackets when
// they may be left out: "[ NAME ]" or "[NAME]"); any other word ends an
// option's file names. Font changes (\fI, \fR) are left out.
OptionForms formsIn(const std::string &troff)
{
    std::string text = std::regex_replace(troff, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\[\s+)"), "[");
    text = std::regex_replace(text, std::regex(R"(\s+\])"), "]");
    OptionForms forms;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(std::regex_replace(line, std::regex(R"([",|])"), " "));
        std::string word;
        std::string option;
        while (words >> word) {
            if (word == "gradebook" || word[0] == '.')
                continue;
            if (word[0] == '-' && word != "--") {
                option = word;
                forms[option] = "";
            } else if (!option.empty() &&
                       std::regex_match(word, std::regex(R"([A-Z]+|\[[A-Z]+\])"))) {
                forms[option] += (forms[option].empty() ? "" : " ") + word;
            } else {
                option.clear();
            }
        }
    }
    return forms;
}

// The synopsis, put together line by line: ".B gradebook --report" then
// ".I FILE" make one form.
OptionForms synopsisForms(const std::string &synopsis)
{
    std::string joined;
    std::istringstream lines(synopsis);
    std::string line;
    while (std::getline(lines, line))
        joined += line.compare(0, 3, ".br") == 0 ? "\n" : " " + line;
    return formsIn(joined);
}

TEST(Documents, TheManualPageSynopsisNamesEveryOptionOfTheTable)
{
    std::string page = projectFile("man/gradebook.1");
    EXPECT_EQ(synopsisForms(manualSection(page, "SYNOPSIS")), tableForms());
}

TEST(Documents, TheManualPageDescribesEveryOptionOfTheTable)
{
    std::string options = manualSection(projectFile("man/gradebook.1"), "OPTIONS");
    // Each option is the tag of a .TP paragraph: the line after it.
    std::string tags;
    std::istringstream lines(options);
    std::string line;
    bool tag = false;
    while (std::getline(lines, line)) {
        if (tag)
            tags += line + "\n";
        tag = line == ".TP";
    }
    EXPECT_EQ(formsIn(tags), tableForms());
}

TEST(Documents, TheBashCompletionOffersEveryOptionOfTheTable)
{
    std::string completion = projectFile("packaging/gradebook.bash-completion");
    std::smatch offered;
    ASSERT_TRUE(std::regex_search(completion, offered, std::regex(R"re(compgen -W "([^"]*)")re")));
    std::istringstream words(offered[1].str());
    std::set<std::string> completed;
    for (std::string word; words >> word;)
        completed.insert(word);
    std::set<std::string> wanted = {"--"};
    for (const auto &form : tableForms())
        wanted.insert(form.first);
    EXPECT_EQ(completed, wanted);
}

// Each unit of the source, by the name of its files, with the units it
// includes.
typedef std::map<std::string, std::set<std::string>> Includes;

// The units under src/ and what each includes, from its .cpp and .h; a
// unit in a folder of src/ by its path there, as it is included
// ("commands/pages").
Includes sourceIncludes()
{
    Includes includes;
    const std::regex include(R"re(#include "((?:[a-z]+/)?[a-z]+)\.h")re");
    const std::filesystem::path source = GRADEBOOK_SOURCE_DIR "/src";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file())
            continue;
        std::filesystem::path file = entry.path().lexically_relative(source);
        std::string unit = (file.parent_path() / file.stem()).generic_string();
        std::string text = projectFile("src/" + file.generic_string());
        includes[unit];
        for (std::sregex_iterator at(text.begin(), text.end(), include), end; at != end; ++at)
            if ((*at)[1] != unit)
                includes[unit].insert((*at)[1]);
    }
    return includes;
}

// A unit as docs/architecture.md draws it: its name, the layer it stands
// in (the heading above it), and the includes it names in the last brackets
// of its lines (none without).
struct DrawnUnit {
    std::string name;
    std::string layer;
    std::set<std::string> includes;
};

// The units that docs/architecture.md draws, top first.
std::vector<DrawnUnit> drawnUnits()
{
    std::string page = projectFile("docs/architecture.md");
    size_t start = page.find("## The units");
    std::string section = page.substr(start, page.find("\n## ", start + 1) - start);
    std::vector<std::pair<DrawnUnit, std::string>> texts;
    std::istringstream lines(section);
    std::smatch words;
    std::string layer;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 4, "### ") == 0)
            layer = line.substr(4);
        else if (std::regex_match(line, words, std::regex(R"(    ((?:[a-z]+/)?[a-z]+)\s.*)")))
            texts.emplace_back(DrawnUnit{words[1], layer, {}}, line);
        else if (!texts.empty() && line.compare(0, 6, "      ") == 0)
            texts.back().second += " " + line;
        else if (!texts.empty() && !line.empty())
            break;
    }
    std::vector<DrawnUnit> units;
    for (auto &unit : texts) {
        size_t open = unit.second.rfind('(');
        if (open != std::string::npos && unit.second.back() == ')') {
            std::istringstream list(unit.second.substr(open + 1, unit.second.size() - open - 2));
            for (std::string name; list >> name;)
                unit.first.includes.insert(name);
        }
        units.push_back(unit.first);
    }
    return units;
}

TEST(Documents, TheArchitectureDrawsTheUnitsAsTheyIncludeOneAnother)
{
    Includes included = sourceIncludes();
    std::vector<DrawnUnit> drawn = drawnUnits();
    Includes named;
    std::map<std::string, size_t> place;
    for (size_t at = 0; at < drawn.size(); at++) {
        named[drawn[at].name] = drawn[at].includes;
        place[drawn[at].name] = at;
        EXPECT_FALSE(drawn[at].layer.empty()) << drawn[at].name << " stands in no layer";
    }
    EXPECT_EQ(named, included);
    for (const auto &unit : included)
        for (const std::string &below : unit.second)
            EXPECT_GT(place[below], place[unit.first])
                << unit.first << " includes " << below << ", drawn above it";
}

TEST(Documents, TheChangeLogsNewestEntryIsThisVersion)
{
    std::string news = projectFile("NEWS");
    EXPECT_EQ(news.substr(0, news.find('\n')),
              "gradebook (" GRADEBOOK_VERSION ") unstable; urgency=medium");
}

} // namespace
