#include "tarnlink-cli/journal_query.h"

#include <cstdlib>

#include "base/csv.h"
#include "journal/reader.h"
#include "tarnlink-cli/output.h"

namespace tarnlink::cli {
namespace {

using journal::Clock;

// The type is tested first because get<std::string>() throws on any other type. Callers see a
// missing field and an empty one alike.
std::string str(const nlohmann::json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> linesOf(const nlohmann::json& record) {
    std::vector<std::string> lines;
    const auto it = record.find("lines");
    if (it == record.end() || !it->is_array()) return lines;
    for (const nlohmann::json& l : *it)
        if (l.is_string()) lines.push_back(l.get<std::string>());
    return lines;
}

// The name column: the command, the reply's name or the event.
std::string nameOf(const nlohmann::json& record) {
    // Link and journal records both fall through to their event.
    const std::string kind = str(record, "kind");
    if (kind == "sent") return str(record, "command");
    if (kind == "reply") return str(record, "name");
    return str(record, "event");
}

std::string lostText(const nlohmann::json& record) {
    const auto it = record.find("count");
    // A count that is missing, negative or not a whole number shows as "? records lost".
    const std::string n =
        it != record.end() && it->is_number_unsigned() ? std::to_string(it->get<std::uint64_t>()) : "?";
    return n + " records lost";
}

}  // namespace

std::optional<Clock::time_point> parseWhen(const std::string& text, Clock::time_point now) {
    // An age: digits and one unit.
    if (text.size() >= 2 && std::string("smhd").find(text.back()) != std::string::npos) {
        const std::string digits = text.substr(0, text.size() - 1);
        // At most six digits, so that std::stol cannot overflow: "999999d" is read, "1000000d" is
        // refused.
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 6) {
            const long n = std::stol(digits);
            switch (text.back()) {
            case 's': return now - std::chrono::seconds(n);
            case 'm': return now - std::chrono::minutes(n);
            case 'h': return now - std::chrono::hours(n);
            default: return now - std::chrono::days(n);
            }
        }
        return std::nullopt;
    }
    // The first ten characters must be a date; its local midnight is the answer when nothing
    // follows, and the source of the offset when a time does.
    const std::optional<Clock::time_point> day = journal::dayStart(text.substr(0, 10));
    if (!day) return std::nullopt;
    if (text.size() == 10) return day;
    // The time of day as a record would carry it, at the day's own offset.
    std::string time = text.substr(11);
    if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
    // "10:04" becomes "10:04:00"; after this only the eight characters of HH:MM:SS pass.
    if (time.size() == 5) time += ":00";
    if (time.size() != 8) return std::nullopt;
    // Date, T, time and milliseconds take 10 + 1 + 8 + 4 = 23 characters, so the offset starts at
    // index 23.
    const std::string offset = journal::recordTime(*day).substr(23);  // "+01:00"
    const std::optional<Clock::time_point> at = journal::parseRecordTime(text.substr(0, 10) + "T" + time + offset);
    // Parsed with midnight's offset; a change of daylight-saving time during
    // the day moves it by that change, which the local offset of `at` undoes.
    if (!at) return std::nullopt;
    const std::string atOffset = journal::recordTime(*at).substr(23);
    if (atOffset == offset) return at;
    // For example, on a day that goes from +01:00 to +02:00 in the night, 10:04 is first read as
    // 09:04 UTC, which is 11:04 local. Read again with +02:00 it is 08:04 UTC, the 10:04 that was
    // typed.
    return journal::parseRecordTime(text.substr(0, 10) + "T" + time + atOffset);
}

std::vector<std::string> recordText(const nlohmann::json& record, Clock::time_point at) {
    // Cuts the offset off and keeps the milliseconds; the T at index 10 then becomes a blank.
    std::string head = journal::recordTime(at).substr(0, 23);
    head[10] = ' ';
    const std::string port = str(record, "port");
    head += "  " + (port.empty() ? std::string("-") : port) + "  ";
    const std::string kind = str(record, "kind");
    std::vector<std::string> rows;
    if (kind == "sent") {
        const std::string error = str(record, "error");
        rows.push_back("sent " + str(record, "command") + (error.empty() ? "" : " (failed: " + error + ")"));
    } else if (kind == "reply") {
        rows = linesOf(record);
        // A reply without text lines still gets a row, so that the record does not vanish from the
        // output.
        if (rows.empty()) rows.push_back("reply " + str(record, "name"));
    } else if (kind == "link") {
        const std::string cause = str(record, "cause");
        std::string text = str(record, "event");
        if (!cause.empty()) text += ": " + cause;
        // A damaged frame may come with or without a cause, hence the two forms tested; its bytes
        // are what there is to show, so they follow on the same row.
        if (text == "damaged-frame" || text.rfind("damaged-frame:", 0) == 0) text += " " + str(record, "frame");
        rows.push_back(text);
    } else if (kind == "journal") {
        rows.push_back("journal: " + lostText(record));
    } else {
        rows.push_back(kind);
    }
    std::vector<std::string> out;
    // Only the first row carries the time and port. With "-" for the port the head is 23 + 2 + 1 +
    // 2 = 28 characters, so later rows start with 28 blanks.
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.push_back((i == 0 ? head : std::string(head.size(), ' ')) + rows[i]);
    return out;
}

std::string csvHeader() { return "time,program,port,serial,kind,name,celsius,text,frame\r\n"; }

std::string csvRow(const nlohmann::json& record) {
    const std::string kind = str(record, "kind");
    std::string celsius;
    // A record without a numeric celsius leaves the column empty, which keeps it apart from a
    // reading of 0.0.
    if (const auto it = record.find("celsius"); it != record.end() && it->is_number()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", it->get<double>());
        celsius = buf;
    }
    std::string text;
    if (kind == "reply") {
        const std::vector<std::string> lines = linesOf(record);
        // The lines of a reply stay in one field, parted by line feeds, so one record can span
        // several lines of the CSV output.
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    } else if (kind == "link") {
        text = str(record, "cause");
    } else if (kind == "sent") {
        text = str(record, "error");
    } else if (kind == "journal") {
        text = lostText(record);
    }
    // The order must match csvHeader, column for column.
    const std::string fields[] = {str(record, "time"),
                                  str(record, "program"),
                                  str(record, "port"),
                                  str(record, "serial"),
                                  kind,
                                  nameOf(record),
                                  celsius,
                                  text,
                                  str(record, "frame")};
    std::string row;
    for (std::size_t i = 0; i < std::size(fields); ++i) row += (i > 0 ? "," : "") + csvField(fields[i]);
    return row + "\r\n";
}

journal::Filter filterOf(const Options& o, Clock::time_point now) {
    // Both ends are resolved against the same `now`, so --since 3h --until 1h spans exactly two
    // hours. Kinds are not set here; journalCommand adds them.
    journal::Filter filter;
    if (!o.since.empty()) filter.since = parseWhen(o.since, now);
    if (!o.until.empty()) filter.until = parseWhen(o.until, now);
    filter.device = o.device;
    return filter;
}

void reportDamaged(std::size_t damaged, const std::filesystem::path& folder) {
    if (damaged == 0) return;
    errorLine(std::to_string(damaged) + (damaged == 1 ? " damaged line" : " damaged lines") + " skipped in " +
              folder.string());
}

int journalCommand(const Options& o, const std::filesystem::path& folder, std::FILE* out) {
    journal::Filter filter = filterOf(o, Clock::now());
    filter.kinds = o.kinds;

    auto put = [&](const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); };
    // The header is written before reading starts, so it is there even when no record matches.
    if (o.format == JournalFormat::Csv) put(csvHeader());
    const journal::ReadCount n = journal::readJournal(folder, filter, [&](const journal::Entry& e) {
        switch (o.format) {
        case JournalFormat::Json: put(e.line + "\n"); break;
        case JournalFormat::Csv: put(csvRow(e.record)); break;
        case JournalFormat::Text:
            for (const std::string& row : recordText(e.record, e.time)) put(row + "\n");
            break;
        }
    });
    // Flushed before the note on damaged lines is issued, so that the records do not wait in the
    // buffer behind it.
    std::fflush(out);
    reportDamaged(n.damaged, folder);
    return n.records > 0 ? EXIT_OK : EXIT_NO_REPLY;
}

}  // namespace tarnlink::cli
