#pragma once
// A large school's survey export, made up: every student answers every question on every
// occasion. Shared by the benchmarks (the import builds its box from this file; the
// dataset benchmark can build the same box from the same text or the same records).

#include <QString>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "record/survey_response.h"

namespace survey_data {

struct Spec {
    int students = 1500;
    int occasions = 20;
    int questions = 14;
    std::uint32_t seed = 20240305;
};

// One row of the generated data, before it becomes CSV text or a record.
struct Row {
    int question = 1;
    const char* answer = "";
    const char* school = "";
    int yearGroup = 7;
    std::string first, middle, last;
    const char* sex = "";
    int bees = 0;
    bool hasBees = true;
    int year = 2024, month = 1, day = 1, hour = 9, minute = 0, second = 0;
    bool utc = true;  // every other occasion is written with "Z", the rest as local time
};

// Calls `onRow(row)` for every row, student by student, occasion by occasion.
template <class Emit>
void forEachRow(const Spec& spec, Emit&& onRow) {
    static const char* kFirst[] = {"Ann",  "Bob",  "Cara", "Dev",  "Eli",  "Fay", "Gus",  "Hana",
                                   "Ivo",  "Jude", "Kai",  "Lena", "Milo", "Nia", "Otto", "Pia",
                                   "Quin", "Rosa", "Sami", "Tess", "Uma",  "Vik", "Wren", "Zoé"};
    static const char* kLast[] = {"Lee",    "Ray",    "Fox",     "Diaz",  "Nowak",
                                  "Okafor", "Silva",  "Berg",    "Khan",  "Moreau",
                                  "Tanaka", "Müller", "Bērziņš", "Walsh", "Ivanova",
                                  "Costa",  "Novak",  "Young",   "Hill"};
    static const char* kAnswers[] = {"Not at all", "A little bit", "Quite a bit", "A lot"};
    static const char* kSchools[] = {"Hill Valley Secondary School", "Oak Park Academy"};
    std::mt19937 rng(spec.seed);
    Row r;
    for (int s = 0; s < spec.students; ++s) {
        r.first = kFirst[s % 24];
        r.middle = s % 3 == 0 ? std::string() : std::string(1, static_cast<char>('A' + s % 26));
        r.last = std::string(kLast[(s / 24) % 19]) + (s >= 24 * 19 ? std::to_string(s / 456) : "");
        r.school = kSchools[s % 2];
        r.yearGroup = 7 + s % 6;
        r.sex = s % 2 ? "Male" : "Female";
        for (int o = 0; o < spec.occasions; ++o) {
            // Weekly occasions from 5 February 2024; each student at a minute of the morning.
            const int dayOfYear = 36 + 7 * o;
            static const int kMonthStart[] = {0,   31,  60,  91,  121, 152, 182,
                                              213, 244, 274, 305, 335, 366};
            int m = 0;
            while (dayOfYear >= kMonthStart[m + 1]) ++m;
            r.year = 2024 + (dayOfYear >= 366 ? 1 : 0);
            r.month = m % 12 + 1;
            r.day = dayOfYear - kMonthStart[m] + 1;
            r.hour = 8 + (s % 180) / 60;
            r.minute = s % 60;
            r.utc = o % 2 == 0;
            r.bees = static_cast<int>(rng() % 19) - 9;
            r.hasBees = rng() % 10 != 0;
            for (int q = 1; q <= spec.questions; ++q) {
                r.question = q;
                r.answer = kAnswers[rng() % 4];
                r.second = q * 3;
                onRow(r);
            }
        }
    }
}

// The rows as the survey platform's CSV file: a header, CR LF between rows.
inline std::string csvText(const Spec& spec = {}) {
    std::string out =
        "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,BeesScore,"
        "ResponseTime,ResponseTimeType";
    out.reserve(static_cast<std::size_t>(spec.students) * spec.occasions * spec.questions * 100);
    char time[40];
    forEachRow(spec, [&](const Row& r) {
        const auto field = [&out](std::string_view text) {
            out += text;
            out += ',';
        };
        out += "\r\n";
        field(std::to_string(r.question));
        field(r.answer);
        field(r.school);
        field(std::to_string(r.yearGroup));
        field(r.first);
        field(r.middle);
        field(r.last);
        field(r.sex);
        field(r.hasBees ? std::to_string(r.bees) : std::string());
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.000%s", r.year, r.month,
                      r.day, r.hour, r.minute, r.second, r.utc ? "Z" : "");
        out += time;
        out += ",Submitted";
    });
    return out;
}

}  // namespace survey_data
