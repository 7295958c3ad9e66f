// Builds cartridge images for tests and for the demo cartridge: instruction bytes placed
// at CPU addresses, labels for jumps and calls, the header fields the loader reads, and a
// correct global checksum.
//
//   CartBuilder cart;                        // 32 KB, ROM only, entry: NOP; JP 0x0150
//   cart.At(0x150).Label("loop")
//       .Bytes({0x3C})                       // INC A
//       .Jr(0x18, "loop");                   // JR loop
//   cart.WriteTo("t.gb");
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace test {

class CartBuilder {
public:
    CartBuilder();

    // Header fields.
    CartBuilder& Type(std::uint8_t code);
    CartBuilder& RomSizeCode(std::uint8_t code);  // the image grows to 2 << code banks
    CartBuilder& RamSizeCode(std::uint8_t code);
    CartBuilder& Title(const std::string& title);
    CartBuilder& Publisher(std::uint16_t code);  // licensee * 256 + destination
    CartBuilder& Entry(std::uint16_t address);   // the JP at 0x0101 (default 0x0150)

    // Where the next bytes go: a CPU address in bank 0 (0x0000-0x3FFF) or, with a bank
    // of 1 and up, in that bank's window at 0x4000-0x7FFF.
    CartBuilder& At(std::uint16_t address, int bank = 0);
    CartBuilder& Bytes(std::initializer_list<std::uint8_t> bytes);
    CartBuilder& Bytes(const std::vector<std::uint8_t>& bytes);
    CartBuilder& Byte(std::uint8_t value);
    CartBuilder& Word(std::uint16_t value);                       // low byte first
    CartBuilder& Op16(std::uint8_t opcode, std::uint16_t value);  // e.g. LD HL,nn; JP nn
    CartBuilder& Label(const std::string& name);
    CartBuilder& Jr(std::uint8_t opcode, const std::string& label);   // JR / JR cc to a label
    CartBuilder& Abs(std::uint8_t opcode, const std::string& label);  // JP / CALL (cc) to a label
    std::uint16_t Here() const { return m_address; }

    // The finished image, labels resolved and checksum set.
    std::vector<std::uint8_t> Build() const;
    void WriteTo(const std::string& path) const;

private:
    struct Fixup {
        std::size_t offset;
        std::uint16_t address;  // CPU address of the operand
        bool relative;
        std::string label;
    };
    std::vector<std::uint8_t> m_image;
    std::size_t m_offset = 0;
    std::uint16_t m_address = 0;
    std::map<std::string, std::uint16_t> m_labels;
    std::vector<Fixup> m_fixups;
};

// Recomputes the global checksum of an image (of at least one bank) in place.
void FixChecksum(std::vector<std::uint8_t>& image);

}  // namespace test
