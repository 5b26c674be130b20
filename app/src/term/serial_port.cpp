/*
 * Turns stored settings into a line description, applies it to a tty and finds the ports worth
 * offering. Settings that are missing or unknown fall back to defaults instead of failing, while
 * an open reports each system error as text. The open claims the port before it changes any
 * setting, so a port in use elsewhere in the program keeps its line as it is. Rates outside the
 * termios table are set in a separate step after the rest.
 */
#include "term/serial_port.h"

#include "error/errno_text.h"
#include "inventory/inventory.h"
#include "term/serial_rate.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// A missing or non-string value gives an empty text, which matches no choice in serial_line and so
// keeps the default.
std::string setting_text(SettingsMap const& settings, std::string_view key)
{
    auto const found = settings.find(key);
    if (found == settings.end() || !found->second.is_string())
        return {};
    return found->second.get<std::string>();
}

// The rates that termios names; others go through termios2.
constexpr std::array<std::pair<std::uint32_t, speed_t>, 30> named_rates { {
    { 50, B50 },
    { 75, B75 },
    { 110, B110 },
    { 134, B134 },
    { 150, B150 },
    { 200, B200 },
    { 300, B300 },
    { 600, B600 },
    { 1200, B1200 },
    { 1800, B1800 },
    { 2400, B2400 },
    { 4800, B4800 },
    { 9600, B9600 },
    { 19200, B19200 },
    { 38400, B38400 },
    { 57600, B57600 },
    { 115200, B115200 },
    { 230400, B230400 },
    { 460800, B460800 },
    { 500000, B500000 },
    { 576000, B576000 },
    { 921600, B921600 },
    { 1000000, B1000000 },
    { 1152000, B1152000 },
    { 1500000, B1500000 },
    { 2000000, B2000000 },
    { 2500000, B2500000 },
    { 3000000, B3000000 },
    { 3500000, B3500000 },
    { 4000000, B4000000 },
} };

std::unexpected<std::string> system_failure(int error)
{
    return std::unexpected(errno_text(error));
}

tcflag_t size_flag(int data_bits)
{
    switch (data_bits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// An unreadable file gives an empty text, so the port it belongs to stays listed.
std::string read_first_line(fs::path const& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

SerialLine serial_line(SettingsMap const& settings)
{
    SerialLine line;
    // Clamped before the cast: 4294967296 would wrap to 0, but becomes 4294967295.
    line.rate = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(setting_number(settings, "baudRate", 9600), UINT32_MAX));
    auto const bits = setting_number(settings, "dataBits", 8);
    // 5 to 7 are kept; any other number, such as 9, becomes 8.
    line.data_bits = bits >= 5 && bits <= 7 ? static_cast<int>(bits) : 8;
    auto const parity = setting_text(settings, "parity");
    if (parity == "odd")
        line.parity = SerialParity::Odd;
    else if (parity == "even")
        line.parity = SerialParity::Even;
    line.stop_bits = setting_number(settings, "stopBits", 1) == 2 ? SerialStopBits::Two : SerialStopBits::One;
    auto const flow = setting_text(settings, "flowControl");
    if (flow == "software")
        line.flow = SerialFlow::Software;
    else if (flow == "hardware")
        line.flow = SerialFlow::Hardware;
    return line;
}

void apply_serial_line(termios& settings, SerialLine const& line)
{
    cfmakeraw(&settings);
    // The size is a field of several bits: cfmakeraw leaves CS8 in it, and adding CS7 without
    // clearing would still read as CS8.
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem's carrier line, so a device that never raises it still works; CREAD
    // turns the receiver on.
    settings.c_cflag |= CLOCAL | CREAD | size_flag(line.data_bits);
    if (line.parity != SerialParity::None)
        settings.c_cflag |= PARENB;
    if (line.parity == SerialParity::Odd)
        settings.c_cflag |= PARODD;
    if (line.stop_bits == SerialStopBits::Two)
        settings.c_cflag |= CSTOPB;
    // cfmakeraw clears IXON only, so IXOFF and IXANY from an earlier user of the port would
    // survive without this.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (line.flow == SerialFlow::Software) {
        settings.c_iflag |= IXON | IXOFF;
        settings.c_cc[VSTART] = 0x11;
        settings.c_cc[VSTOP] = 0x13;
    }
    if (line.flow == SerialFlow::Hardware)
        settings.c_cflag |= CRTSCTS;
    // With both at 0 a read returns at once, with zero bytes when nothing has arrived, so a zero
    // alone does not mean that the port is gone.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

// "ttyUSB0" becomes "/dev/ttyUSB0"; an absolute path stays as typed.
std::string serial_device_path(std::string_view name)
{
    if (name.starts_with('/'))
        return std::string(name);
    return "/dev/" + std::string(name);
}

std::expected<UniqueFd, std::string> open_serial_port(std::string const& path, SerialLine const& line)
{
    // A rate of 0 is B0, which hangs the line up.
    if (line.rate == 0)
        return system_failure(EINVAL);
    // O_NONBLOCK keeps the open from waiting for a carrier, as CLOCAL is not set yet; O_NOCTTY
    // keeps the port from becoming the controlling terminal.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return system_failure(errno);
    if (!isatty(fd.get()))
        return system_failure(ENOTTY);
    // Root passes TIOCEXCL, so a lock keeps a second session of this program off the port as well.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return system_failure(errno == EWOULDBLOCK ? EBUSY : errno);
    if (ioctl(fd.get(), TIOCEXCL) != 0)
        return system_failure(errno);

    termios settings {};
    if (tcgetattr(fd.get(), &settings) != 0)
        return system_failure(errno);
    apply_serial_line(settings, line);
    // 115200 is found and set as B115200; 250000 is not, so the settings keep the port's previous
    // speed for now.
    auto const named = std::ranges::find(named_rates, line.rate, &std::pair<std::uint32_t, speed_t>::first);
    if (named != named_rates.end()) {
        cfsetispeed(&settings, named->second);
        cfsetospeed(&settings, named->second);
    }
    if (tcsetattr(fd.get(), TCSANOW, &settings) != 0)
        return system_failure(errno);
    // Must follow tcsetattr, which would put the previous speed back over the special rate.
    if (named == named_rates.end()) {
        if (int const error = set_any_serial_rate(fd.get(), line.rate); error != 0)
            return system_failure(error);
    }
    (void)tcflush(fd.get(), TCIOFLUSH);
    return fd;
}

std::vector<std::string> list_serial_ports(fs::path const& tty_class)
{
    std::vector<std::string> ports;
    std::error_code error;
    // A folder that cannot be opened sets the error and yields no entries instead of throwing.
    for (auto const& entry : fs::directory_iterator(tty_class, error)) {
        auto const name = entry.path().filename().string();
        std::error_code ignored;
        if (!fs::exists(entry.path() / "device", ignored))
            continue;
        // Class entries are links; only the resolved path shows whether a device is virtual.
        auto const target = fs::canonical(entry.path(), ignored).string();
        if (target.find("/virtual/") != std::string::npos)
            continue;
        // The kernel can register ttyS entries with no hardware behind them; those report type 0.
        if (name.starts_with("ttyS") && read_first_line(entry.path() / "type") == "0")
            continue;
        ports.push_back("/dev/" + name);
    }
    // Directory order is unspecified. The sort is by text, so ttyUSB10 comes before ttyUSB2.
    std::ranges::sort(ports);
    return ports;
}
