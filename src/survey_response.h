#pragma once
// One answered question of one student at one survey occasion: one imported CSV row.

#include <QString>
#include <cstdint>
#include <optional>

#include "store/value.h"

struct SurveyResponse final : store::Record {
    QString questionId;
    QString answer;
    std::optional<QString> school;
    std::optional<QString> yearGroup;
    std::optional<QString> firstName;
    std::optional<QString> middleName;
    std::optional<QString> lastName;
    std::optional<QString> sex;
    std::optional<std::int64_t> beesScore;
    store::DateTime responseTime;  // microseconds since the epoch, UTC or local
    QString responseTimeType;
};

using SurveyResponsePtr = std::shared_ptr<const SurveyResponse>;
