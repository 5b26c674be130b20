/*
 * Checks how serial ports are listed, named and configured. The listing runs on a temporary folder
 * tree that imitates sysfs and is built anew for each test, so the ports of the machine do not
 * matter. The settings table goes from JSON text through serial_line into a termios struct in
 * memory, without opening a port.
 */
#include "term/serial_port.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using row_label::PrintTo;

namespace fs = std::filesystem;

// A small /sys/class/tty: entries link to their device folders as in sysfs.
class SerialPortList : public testing::Test {
protected:
    void SetUp() override
    {
        auto pattern = (fs::temp_directory_path() / "vantorel-sysfs-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and m_root
        // can be set only afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_root = pattern;
        fs::create_directories(m_root / "class/tty");
    }
    // Removes symlinks as links and does not follow them, so the links between the folders do no
    // harm here.
    void TearDown() override { fs::remove_all(m_root); }

    // A tty under devices/<parent>; with_device adds its "device" link; type is the 8250 port type.
    void add(std::string const& name, std::string const& parent, bool with_device, char const* type = nullptr)
    {
        // The parent becomes part of the path the class link leads to. With "virtual" that is
        // devices/virtual/tty/ptmx, which marks the entry as virtual.
        auto const folder = m_root / "devices" / parent / "tty" / name;
        fs::create_directories(folder);
        if (with_device) {
            fs::create_directories(m_root / "devices" / parent / "hw");
            fs::create_directory_symlink(m_root / "devices" / parent / "hw", folder / "device");
        }
        if (type)
            std::ofstream(folder / "type") << type << "\n";
        fs::create_directory_symlink(folder, m_root / "class/tty" / name);
    }

    fs::path m_root;
};

// The ports are added out of order to make the sorting visible. ttyS0 and ttyS1 differ in their
// port type: 4 is listed, 0 is not. tty1 and ptmx have no device link and drop out.
TEST_F(SerialPortList, KeepsRealDevicesAndSortsThem)
{
    add("ttyUSB1", "pci0000:00/usb1", true);
    add("ttyACM0", "pci0000:00/usb2", true);
    add("ttyUSB0", "pci0000:00/usb3", true);
    add("ttyS0", "platform/serial8250", true, "4");
    add("ttyS1", "platform/serial8250b", true, "0");
    add("tty1", "virtual", false);
    add("ptmx", "virtual", false);
    // A virtual entry that has a device link is still virtual.
    add("ttyprintk", "virtual", true);
    EXPECT_EQ(list_serial_ports(m_root / "class/tty"),
        (std::vector<std::string> { "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1" }));
}

TEST_F(SerialPortList, AFolderThatCannotBeReadListsNothing)
{
    EXPECT_TRUE(list_serial_ports(m_root / "missing").empty());
}

TEST(SerialDevicePath, AbsoluteNamesStayOthersGoUnderDev)
{
    EXPECT_EQ(serial_device_path("/dev/serial/by-id/usb-FTDI"), "/dev/serial/by-id/usb-FTDI");
    EXPECT_EQ(serial_device_path("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(serial_device_path("COM3"), "/dev/COM3");
}

struct LineCase {
    char const* label;
    char const* settings_json;
    std::uint32_t rate;
    tcflag_t size;
    tcflag_t parity; // PARENB and PARODD as set
    bool two_stop_bits;
    bool rts_cts;
    bool xon_xoff;
};

class SerialLineSettings : public testing::TestWithParam<LineCase> { };

// From the stored settings to the termios flags (a pty keeps neither data bits nor parity, so these
// cannot be seen on the test's pty pair).
TEST_P(SerialLineSettings, BecomeTheTermiosFlags)
{
    auto const& row = GetParam();
    SettingsMap settings;
    auto const parsed = nlohmann::json::parse(row.settings_json);
    // Values are stored as JSON values, not as text, so a row can give a number, a string or a
    // boolean for the same setting.
    for (auto const& [key, value] : parsed.items())
        settings.emplace(key, value);
    auto const line = serial_line(settings);
    EXPECT_EQ(line.rate, row.rate);
    termios flags {};
    // The flags start out set against what the rows ask for, so that clearing is tested as well as
    // setting. CS6 must be masked out first: CS5 has no bits of its own on Linux, so the
    // odd_software row would stay at CS6 if the size were merely ORed in.
    flags.c_cflag = CSTOPB | PARENB | PARODD | CRTSCTS | CS6;
    flags.c_iflag = IXON | IXOFF | ICRNL;
    apply_serial_line(flags, line);
    EXPECT_EQ(flags.c_cflag & CSIZE, row.size);
    EXPECT_EQ(flags.c_cflag & (PARENB | PARODD), row.parity);
    EXPECT_EQ((flags.c_cflag & CSTOPB) != 0, row.two_stop_bits);
    EXPECT_EQ((flags.c_cflag & CRTSCTS) != 0, row.rts_cts);
    EXPECT_EQ((flags.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), row.xon_xoff);
    // ICRNL was set above and no setting asks for it, so it disappears only if the raw mode is
    // applied too.
    EXPECT_EQ(flags.c_iflag & ICRNL, 0u) << "not raw";
    EXPECT_EQ(flags.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    // 0x11 and 0x13 are the XON and XOFF characters. The struct started zeroed, so they must have
    // been written by apply_serial_line.
    if (row.xon_xoff) {
        EXPECT_EQ(flags.c_cc[VSTART], 0x11);
        EXPECT_EQ(flags.c_cc[VSTOP], 0x13);
    }
}

// Numbers are accepted both as JSON numbers and as strings, as 250000 and "115200" show. A value
// that is not understood falls back to its own default: 9600 baud, 8 data bits, no parity, one
// stop bit and no flow control.
INSTANTIATE_TEST_SUITE_P(All, SerialLineSettings,
    testing::Values(LineCase { "defaults", "{}", 9600, CS8, 0, false, false, false },
        LineCase { "example",
            R"({"baudRate":"115200","dataBits":"7","parity":"even","stopBits":"2","flowControl":"hardware"})",
            115200, CS7, PARENB, true, true, false },
        LineCase { "odd_software",
            R"({"baudRate":250000,"dataBits":5,"parity":"odd","flowControl":"software"})", 250000, CS5,
            PARENB | PARODD, false, false, true },
        LineCase { "six_bits", R"({"dataBits":"6"})", 9600, CS6, 0, false, false, false },
        LineCase { "out_of_range",
            R"({"baudRate":"schnell","dataBits":"9","parity":"mark","stopBits":"1.5","flowControl":"rts"})",
            9600, CS8, 0, false, false, false },
        LineCase { "other_kinds", R"({"dataBits":"4","parity":2,"stopBits":"3","flowControl":true})", 9600,
            CS8, 0, false, false, false }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
