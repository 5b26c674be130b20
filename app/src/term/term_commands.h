#pragma once

class CommandTable;

// term_write, term_resize, term_close.
void register_term_commands(CommandTable& table);
