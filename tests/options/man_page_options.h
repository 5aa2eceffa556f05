// The options a manual page describes: the names in the headings of its
// OPTIONS section (".TP" entries), as roff writes them ("\-\-port") turned
// back into what is typed, so a program's test can hold them to its table.
#pragma once

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <span>
#include <string>

#include "options/row.h"

namespace tarnlink::options {

// Empty when the page cannot be read or has no OPTIONS section.
inline std::set<std::string> manPageOptions(const std::string& path) {
    std::ifstream in(path);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t start = page.find("\n.SH OPTIONS\n");
    if (start == std::string::npos) return {};
    const std::size_t end = page.find("\n.SH ", start + 1);
    const std::string section = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::set<std::string> names;
    const std::regex heading(R"(\n\.TP\n([^\n]*))");
    const std::regex name(R"((\\-)+[a-z]+(\\-[a-z]+)*)");
    for (std::sregex_iterator h(section.begin(), section.end(), heading), hEnd; h != hEnd; ++h) {
        const std::string line = (*h)[1];
        for (std::sregex_iterator n(line.begin(), line.end(), name), nEnd; n != nEnd; ++n)
            names.insert(std::regex_replace(n->str(), std::regex(R"(\\-)"), "-"));
    }
    return names;
}

// Every name and alias in a program's table.
template <class T>
std::set<std::string> tableOptions(std::span<const Row<T>> rows) {
    std::set<std::string> names;
    for (const Row<T>& row : rows) {
        names.insert(row.name);
        if (row.alias) names.insert(row.alias);
    }
    return names;
}

}  // namespace tarnlink::options
