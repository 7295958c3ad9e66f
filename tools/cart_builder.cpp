/*
 * Assembles a ROM image by writing header fields at fixed offsets and appending bytes at a cursor
 * that At sets and Byte advances. The cursor pairs a CPU address, used for labels, with an image
 * offset, used for storage. Jumps to labels leave zero operands and a fixup, so a label may be
 * defined after its use. Build patches those operands in a copy, leaving the builder unchanged.
 */
#include "tools/cart_builder.h"

#include <cstdio>
#include <stdexcept>

namespace test {

namespace {
constexpr std::size_t kBank = 16384;
}

// Entry writes into the image, so m_image must be sized before the body runs.
CartBuilder::CartBuilder() : m_image(2 * kBank, 0) {
    Entry(0x0150);
    At(0x0150);
}

CartBuilder& CartBuilder::Type(std::uint8_t code) {
    m_image[0x147] = code;
    return *this;
}

CartBuilder& CartBuilder::RomSizeCode(std::uint8_t code) {
    m_image[0x148] = code;
    // Code 1 gives 2u << 1 = 4 banks, 64 KB. Codes from 8 up are stored but leave the image size
    // alone.
    if (code < 8) m_image.resize(kBank * (2u << code), 0);
    return *this;
}

CartBuilder& CartBuilder::RamSizeCode(std::uint8_t code) {
    m_image[0x149] = code;
    return *this;
}

CartBuilder& CartBuilder::Title(const std::string& title) {
    for (std::size_t i = 0; i < 16; ++i)
        m_image[0x134 + i] = i < title.size() ? static_cast<std::uint8_t>(title[i]) : 0;
    return *this;
}

CartBuilder& CartBuilder::Publisher(std::uint16_t code) {
    m_image[0x14A] = static_cast<std::uint8_t>(code);
    m_image[0x14B] = static_cast<std::uint8_t>(code >> 8);
    return *this;
}

CartBuilder& CartBuilder::Entry(std::uint16_t address) {
    m_image[0x100] = 0x00;  // NOP
    m_image[0x101] = 0xC3;  // JP address
    m_image[0x102] = static_cast<std::uint8_t>(address);
    m_image[0x103] = static_cast<std::uint8_t>(address >> 8);
    return *this;
}

// Bank 2 with address 0x4010 maps to offset 2 * 16384 + 0x10 = 0x8010. Bank 0 accepts only
// addresses below 0x4000.
CartBuilder& CartBuilder::At(std::uint16_t address, int bank) {
    m_address = address;
    if (bank == 0 && address < kBank)
        m_offset = address;
    else if (bank >= 1 && address >= 0x4000 && address < 0x8000)
        m_offset = bank * kBank + (address - 0x4000);
    else
        throw std::invalid_argument("address outside the ROM banks");
    return *this;
}

CartBuilder& CartBuilder::Byte(std::uint8_t value) {
    // Grows by whole banks: offset 0x8000 in a 32 KB image makes it 48 KB. The header's size code
    // stays as it was.
    if (m_offset >= m_image.size()) m_image.resize((m_offset / kBank + 1) * kBank, 0);
    m_image[m_offset++] = value;
    ++m_address;
    return *this;
}

CartBuilder& CartBuilder::Bytes(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Byte(b);
    return *this;
}

CartBuilder& CartBuilder::Bytes(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) Byte(b);
    return *this;
}

CartBuilder& CartBuilder::Word(std::uint16_t value) {
    Byte(static_cast<std::uint8_t>(value));
    return Byte(static_cast<std::uint8_t>(value >> 8));
}

CartBuilder& CartBuilder::Op16(std::uint8_t opcode, std::uint16_t value) {
    Byte(opcode);
    return Word(value);
}

CartBuilder& CartBuilder::Label(const std::string& name) {
    // Only the CPU address is kept, not the bank; emplace leaves an existing entry untouched.
    if (!m_labels.emplace(name, m_address).second) throw std::invalid_argument("label defined twice: " + name);
    return *this;
}

CartBuilder& CartBuilder::Jr(std::uint8_t opcode, const std::string& label) {
    Byte(opcode);
    // Recorded after the opcode, so both positions are the operand's; the zero byte then reserves
    // its place.
    m_fixups.push_back({m_offset, m_address, true, label});
    return Byte(0);
}

CartBuilder& CartBuilder::Abs(std::uint8_t opcode, const std::string& label) {
    Byte(opcode);
    m_fixups.push_back({m_offset, m_address, false, label});
    return Word(0);
}

std::vector<std::uint8_t> CartBuilder::Build() const {
    std::vector<std::uint8_t> image = m_image;
    for (const Fixup& fixup : m_fixups) {
        const auto found = m_labels.find(fixup.label);
        if (found == m_labels.end()) throw std::invalid_argument("undefined label: " + fixup.label);
        if (fixup.relative) {
            // JR counts from the byte after its operand. With the label at 0x0150 and the operand
            // at 0x0152, the distance is 0x0150 - 0x0153 = -3, stored as 0xFD.
            const int distance = found->second - (fixup.address + 1);
            if (distance < -128 || distance > 127) throw std::invalid_argument("JR out of range: " + fixup.label);
            image[fixup.offset] = static_cast<std::uint8_t>(distance);
        } else {
            image[fixup.offset] = static_cast<std::uint8_t>(found->second);
            image[fixup.offset + 1] = static_cast<std::uint8_t>(found->second >> 8);
        }
    }
    // Must come last, since the patched operands count toward the sum.
    FixChecksum(image);
    return image;
}

void CartBuilder::WriteTo(const std::string& path) const {
    const std::vector<std::uint8_t> image = Build();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
}

// The sum of every byte of the declared banks except the two checksum bytes, big-endian
// at 0x14E. Bytes past the declared banks do not count.
void FixChecksum(std::vector<std::uint8_t>& image) {
    const std::uint8_t code = image[0x148];
    const std::size_t declared = code < 8 ? kBank * (2u << code) : image.size();
    const std::size_t end = declared < image.size() ? declared : image.size();
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < end; ++i)
        if (i != 0x14E && i != 0x14F) sum += image[i];
    // Only the low 16 bits of the sum are kept.
    image[0x14E] = static_cast<std::uint8_t>(sum >> 8);
    image[0x14F] = static_cast<std::uint8_t>(sum);
}

}  // namespace test
