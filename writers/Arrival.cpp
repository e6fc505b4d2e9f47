/*
 * Formats UTC times with integer arithmetic alone, so no time zone or C library calendar is
 * involved. AppendUtc splits the seconds into a day count and a second of the day, has the day
 * count turned into a date, and appends the result.
 */
#include "writers/Arrival.h"

#include <cstdio>

namespace writers {

namespace {

// The civil date of a day count since 1970-01-01, in the proleptic Gregorian calendar (works
// on every platform and for days before 1970, unlike gmtime).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Moves day 0 to 0000-03-01, so a leap day ends its year. Day 11016 becomes 730484: era 4, day
    // 146096, year 399, day of year 365, which gives 2000-02-29.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

void AppendUtc(std::string& out, std::int64_t unixSeconds, std::uint32_t nanoseconds, int digits) {
    std::int64_t days = unixSeconds / 86400;
    std::int64_t second = unixSeconds % 86400;
    // Division truncates toward zero, so -1 would land on day 0; this makes it second 86399 of day
    // -1.
    if (second < 0) {
        second += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char text[64];
    int length = std::snprintf(
        text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(year), month,
        day, static_cast<unsigned>(second / 3600), static_cast<unsigned>(second / 60 % 60),
        static_cast<unsigned>(second % 60));
    if (digits > 0 && length > 0) {
        char fraction[16];
        // Padding to nine digits first keeps leading zeros; cutting the text then truncates the
        // fraction.
        std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(nanoseconds));
        fraction[digits > 9 ? 9 : digits] = '\0';
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                ".%s", fraction);
    }
    if (length > 0)
        out.append(text, static_cast<std::size_t>(length));
    out += 'Z';
}

std::uint32_t FractionNanoseconds(std::uint32_t fraction) {
    // The product needs 64 bits. 0x80000000 gives 500000000, and the result stays below
    // 1000000000.
    return static_cast<std::uint32_t>((std::uint64_t{fraction} * 1000000000u) >> 32);
}

} // namespace writers
