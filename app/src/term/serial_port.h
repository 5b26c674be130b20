#pragma once

#include "handle/unique_fd.h"
#include "records/records.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <termios.h>
#include <vector>

enum class SerialParity { None, Odd, Even };
enum class SerialStopBits { One, Two };
enum class SerialFlow { None, Software, Hardware };

struct SerialLine {
    std::uint32_t rate = 9600;
    int data_bits = 8;
    SerialParity parity = SerialParity::None;
    SerialStopBits stop_bits = SerialStopBits::One;
    SerialFlow flow = SerialFlow::None;
};

// The line settings of a serial connection; what is missing or unknown takes its default.
SerialLine serial_line(SettingsMap const& settings);

// Raw mode with the line's size, parity, stop bits and flow control; the rate is set apart.
void apply_serial_line(termios& settings, SerialLine const& line);

// A name beginning with "/" is the whole path, any other is a name under /dev.
std::string serial_device_path(std::string_view name);

// Opens a terminal device for reading and writing, non-blocking, exclusive (TIOCEXCL, which root
// passes, and flock), in raw mode with the line settings. Anything that is not a terminal is refused
// before a setting is touched. The failure is the system's text.
std::expected<UniqueFd, std::string> open_serial_port(std::string const& path, SerialLine const& line);

// The serial devices under a sysfs class folder (/sys/class/tty): entries with a device that is not
// virtual, a ttyS* only when its type is not 0 (an empty 8250 slot), as "/dev/<name>", sorted.
std::vector<std::string> list_serial_ports(std::filesystem::path const& tty_class);
