#pragma once

// Deleter for std::unique_ptr over a C handle, so the handle is owned from the line that creates it:
//     using Statement = std::unique_ptr<sqlite3_stmt, Freer<sqlite3_finalize>>;
template <auto Free>
struct Freer {
    void operator()(auto* p) const { Free(p); }
};
