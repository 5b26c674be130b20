#pragma once

#include "error/core_error.h"

#include <expected>
#include <utility>

template <typename T>
using Result = std::expected<T, CoreError>;

// Unwraps a std::expected or returns its error from the enclosing function, so the main path reads
// straight down. __extension__ keeps -Wpedantic quiet about the statement expression.
#define TRY(expr)                                                                                            \
    __extension__({                                                                                          \
        auto&& try_result_ = (expr);                                                                         \
        if (!try_result_)                                                                                    \
            return std::unexpected(std::move(try_result_).error());                                          \
        std::move(try_result_).value();                                                                      \
    })
