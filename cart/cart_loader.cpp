// Reading and checking a cartridge image: bank 0 into the bottom of the address space,
// every further bank into a block of its own, the header checks, the information texts,
// the publisher line and the global checksum, then the zeroed RAM banks.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "base/safe_file.h"
#include "cart/cart_info.h"
#include "cart/cartridge_kinds.h"
#include "core/machine.h"

char g_cartName[kCartTextSize];
char g_cartType[kCartTextSize];
char g_cartRomSize[kCartTextSize];
char g_cartRamSize[kCartTextSize];

namespace {
std::mutex g_cartInfoLock;  // guards the four texts
}

CartInfoTexts ReadCartInfoTexts() {
    const std::lock_guard<std::mutex> lock(g_cartInfoLock);
    CartInfoTexts texts;
    std::memcpy(texts.name, g_cartName, kCartTextSize);
    std::memcpy(texts.type, g_cartType, kCartTextSize);
    std::memcpy(texts.romSize, g_cartRomSize, kCartTextSize);
    std::memcpy(texts.ramSize, g_cartRamSize, kCartTextSize);
    return texts;
}

const char* const g_cartTypeNames[7] = {
    "ROM ONLY", "ROM+MBC1", "ROM+MBC1+RAM", "ROM+MBC1+RAM+BATTERY", "UNKNOWN", "ROM+MBC2", "ROM+MBC2+BATTERY",
};

const PublisherEntry g_publishers[] = {
    {0x3301, "Nintendo"},
    {0x7901, "Accolade"},
    {0xA400, "Konami"},
    {0x6701, "Ocean"},
    {0x5601, "LJN"},
    {0x9900, "ARC?"},
    {0x0101, "Nintendo"},
    {0x0801, "Capcom"},
    {0x0100, "Nintendo"},
    {0xBB01, "SunSoft"},
    {0xA401, "Konami"},
    {0xAF01, "Namcot?"},
    {0xCA01, "Palcom?"},
    {0xB601, "HAL?"},
    {0x9C01, "Imagineer"},
    {0xB101, "NexSoft?"},
    {0x5101, "Acclaim?"},
    {0x6001, "Titus?"},
    {0xB601, "HAL?"},
    {0xCA01, "Palcom?"},
    {0x3300, "Nintendo?"},
    {0x5401, "Gametek?"},
    {0x7F01, "Kemco?"},
    {0x4901, "Irem?"},
    {0x7001, "Infogrames?"},
    {0x8B01, "Bullet-Proof Software?"},
    {0x6101, "Virgin Games"},
    {0x5501, "Park Place?"},
    {0x5D01, "Tradewest?"},
    {0x6F01, "ElectroBrain?"},
    {0xAA01, "Broderbund?"},
    {0xC301, "SquareSoft?"},
    {0x5201, "Activision?"},
    {0x5A01, "Bitmap Brothers/Mindscape"},
    {0x5301, "American Sammy"},
    {0x1801, "Hudson Soft"},
    {0, nullptr},
};

namespace {
// Header fields in bank 0.
constexpr u16 kEntryNop = 0x100;
constexpr u16 kEntryJump = 0x101;
constexpr u16 kTitle = 0x134;
constexpr u16 kType = 0x147;
constexpr u16 kRomSize = 0x148;
constexpr u16 kRamSize = 0x149;
constexpr u16 kDestination = 0x14A;
constexpr u16 kLicensee = 0x14B;
constexpr u16 kChecksum = 0x14E;

// ROM size codes 0..7 give 2..256 banks, RAM size codes 0..4 give 0..128 banks; larger
// codes would need more banks than the bank tables hold.
constexpr u8 kMaxRomSizeCode = 7;
constexpr u8 kMaxRamSizeCode = 4;

// Why a header is refused, or null when it is accepted. A bad entry point wins over
// a bad type code; the size codes come last.
const char* HeaderProblem(const u8* bank0) {
    const char* problem = nullptr;
    if (!FindCartridgeKind(bank0[kType])) problem = "Unknown ROM type";
    if (bank0[kEntryNop] != 0x00 || bank0[kEntryJump] != 0xC3) problem = "Invalid cartridge ROM";
    if (!problem && bank0[kRomSize] > kMaxRomSizeCode) problem = "Unsupported ROM size code";
    if (!problem && bank0[kRamSize] > kMaxRamSizeCode) problem = "Unsupported RAM size code";
    return problem;
}

u32 SumOfBytes(const u8* block, u32 size) {
    u32 sum = 0;
    for (u32 i = 0; i < size; ++i) sum += block[i];
    return sum;
}

// Said in the log after "Error loading cartridge", like the header's reasons.
constexpr const char* kNotRegular = "Not a regular file";

// For a message: a read error's own words, or what the shortness means.
std::string ShortReadReason(const char* failed, const char* shortness, long got, int error) {
    return std::string(failed) + ": " + (got < 0 ? std::system_category().message(error) : std::string(shortness));
}
}  // namespace

bool CMachine::Reject(const std::string& reason) {
    m_rejectionReason = reason;
    return false;
}

bool CMachine::LoadCartridge() {
    std::memset(m_romBanks, 0, sizeof m_romBanks);
    std::memset(m_ramBanks, 0, sizeof m_ramBanks);

    m_pMem = NewAddressSpace(this);
    if (!m_pMem) return Reject("out of memory");

    m_log << "Opening Cart."
          << "cartname is [" << m_cartPath << "]\n";

    // A FIFO or a device would block the open or the reads for ever; it is never opened.
    const safe_file::OpenedFile image = safe_file::OpenForReading(m_cartPath);
    if (image.outcome == safe_file::OpenOutcome::NotRegular) {
        m_log << "Error loading cartridge\n" << kNotRegular << std::endl;
        return Reject(kNotRegular);
    }
    if (!image.file) {
        m_log << image.error << std::endl << "Open FAILED\n";
        return Reject("Open FAILED: " + std::system_category().message(image.error));
    }
    const int file = image.file.Fd();

    // A short file is no error of its own: it logs 0, not an earlier call's number.
    const long got = safe_file::ReadFully(file, m_pMem, kRomBankSize);
    if (got != kRomBankSize) {
        const int error = got < 0 ? errno : 0;
        m_log << error << std::endl << "Read FAILED\n";
        return Reject(ShortReadReason("Read FAILED", "the image is shorter than one bank", got, error));
    }

    const u8* const bank0 = m_pMem;
    m_romBanks[0] = m_pMem;
    m_isMbc2 = bank0[kType] > 3;  // kept in the record; the rules themselves are the controller's
    if (const CartridgeKind* kind = FindCartridgeKind(bank0[kType])) m_pBankController = kind->controller;
    const u16 storedChecksum = static_cast<u16>((bank0[kChecksum] << 8) | bank0[kChecksum + 1]);

    if (const char* problem = HeaderProblem(bank0)) {
        m_log << "Error loading cartridge\n" << problem << std::endl;
        return Reject(problem);
    }
    m_romBankCount = 2 << bank0[kRomSize];
    m_ramBankCount = (1 << (2 * bank0[kRamSize])) >> 1;

    // The title runs to the first zero byte, at most 49 characters, on into the header
    // bytes after its field when it has no zero.
    std::size_t titleLength = 0;
    while (titleLength < kCartTextSize - 1 && bank0[kTitle + titleLength] != 0) ++titleLength;
    std::unique_lock<std::mutex> textsLock(g_cartInfoLock);
    std::memcpy(g_cartName, bank0 + kTitle, titleLength);
    g_cartName[titleLength] = 0;
    std::snprintf(g_cartType, kCartTextSize, "%s", g_cartTypeNames[bank0[kType]]);
    std::snprintf(g_cartRomSize, kCartTextSize, "%dx16kB", m_romBankCount);
    std::snprintf(g_cartRamSize, kCartTextSize, "%dx8kB", m_ramBankCount);
    textsLock.unlock();

    const u16 publisher = static_cast<u16>((bank0[kLicensee] << 8) | bank0[kDestination]);
    m_log << "  Manufacturer ID: " << std::hex << publisher << std::endl;
    for (const PublisherEntry* row = g_publishers; row->name; ++row) {
        if (row->code == publisher) {
            m_log << "[" << row->name << "]" << std::endl;
            break;
        }
    }

    // Every byte of every bank, except the two checksum bytes, must add up to the stored value.
    u32 sum = storedChecksum + bank0[kChecksum] + bank0[kChecksum + 1] - SumOfBytes(bank0, kRomBankSize);
    for (i32 bank = 1; bank < m_romBankCount; ++bank) {
        m_romBanks[bank] = new (std::nothrow) u8[kRomBankSize];
        if (!m_romBanks[bank]) return Reject("out of memory");
        const long bankGot = safe_file::ReadFully(file, m_romBanks[bank], kRomBankSize);
        if (bankGot != kRomBankSize) {
            const int error = errno;
            m_log << "READ FAILED";
            return Reject(ShortReadReason("READ FAILED", "the image is shorter than its header says", bankGot, error));
        }
        sum -= SumOfBytes(m_romBanks[bank], kRomBankSize);
    }

    if ((sum & 0xFFFF) != 0) {
        m_log << "\nError loading cartridge: Checksum is wrong";
        return Reject("Error loading cartridge: Checksum is wrong");
    }

    for (i32 bank = 0; bank < m_ramBankCount; ++bank) {
        m_ramBanks[bank] = new (std::nothrow) u8[kRamBankSize]();
        if (!m_ramBanks[bank]) {
            m_log << "FAILED";
            return Reject("out of memory");
        }
    }
    return true;
}
