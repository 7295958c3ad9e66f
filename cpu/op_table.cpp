// The opcode map and the tables that dispatch through it.
#include <algorithm>
#include <array>
#include <utility>

#include "cpu/ops_alu.h"
#include "cpu/ops_load.h"

namespace {
using M = CMachine;

// Short names for the map below. Register fields B C D E H L (HL) A; pair fields BC DE HL
// SP/AF; conditions NZ Z NC CY (carry).
enum : int { B = kRegB, C = kRegC, D = kRegD, E = kRegE, H = kRegH, L = kRegL, HLm = kRegHLInd, A = kRegA };
enum : int { BC = kPairBC, DE = kPairDE, HL = kPairHL, SP = kPairSP, AF = kPairAF };
enum : int { NZ = kCondNZ, Z = kCondZ, NC = kCondNC, CY = kCondC };

#define LD(d, s) &M::OpLdRR<d, s>
#define LDn(r) &M::OpLdRImm<r>
#define LDnn(p) &M::OpLdPairImm<p>
#define STA(p) &M::OpStoreAIndirect<p>
#define LDA(p) &M::OpLoadAIndirect<p>
#define INC(r) &M::OpIncR<r>
#define DEC(r) &M::OpDecR<r>
#define INCw(p) &M::OpIncPair<p>
#define DECw(p) &M::OpDecPair<p>
#define ADDHL(p) &M::OpAddHLPair<p>
#define ALU(op, r) &M::OpAluR<op, r>
#define ALUn(op) &M::OpAluImm<op>
#define PUSH(p) &M::OpPush<p>
#define POP(p) &M::OpPop<p>
#define JRc(cc) &M::OpJrCc<cc>
#define JPc(cc) &M::OpJpCc<cc>
#define CALLc(cc) &M::OpCallCc<cc>
#define RETc(cc) &M::OpRetCc<cc>
#define RST(t) &M::OpRst<t>
#define ROT(k) &M::OpRotateA<k>
#define ___ &M::OpUnrecognized  // no instruction: reported

enum : int { ADD = kAluAdd, ADC = kAluAdc, SUB = kAluSub, SBC = kAluSbc, AND = kAluAnd, XOR = kAluXor, OR = kAluOr, CP = kAluCp };

// clang-format off
constexpr OpHandler kOpMap[256] = {
//        x0            x1          x2               x3             x4             x5           x6             x7               x8             x9             xA               xB             xC             xD              xE             xF
/* 0x */ &M::OpNop,     LDnn(BC),   STA(BC),         INCw(BC),      INC(B),        DEC(B),      LDn(B),        ROT(kRotRlca),   &M::OpLdNnSp,  ADDHL(BC),     LDA(BC),         DECw(BC),      INC(C),        DEC(C),         LDn(C),        ROT(kRotRrca),
/* 1x */ ___,           LDnn(DE),   STA(DE),         INCw(DE),      INC(D),        DEC(D),      LDn(D),        ROT(kRotRla),    &M::OpJr,      ADDHL(DE),     LDA(DE),         DECw(DE),      INC(E),        DEC(E),         LDn(E),        ROT(kRotRra),
/* 2x */ JRc(NZ),       LDnn(HL),   &M::OpStoreAHL<1>, INCw(HL),    INC(H),        DEC(H),      LDn(H),        &M::OpDaa,       JRc(Z),       ADDHL(HL),     &M::OpLoadAHL<1>, DECw(HL),     INC(L),        DEC(L),         LDn(L),        &M::OpCpl,
/* 3x */ JRc(NC),      LDnn(SP),   &M::OpStoreAHL<-1>, INCw(SP),   INC(HLm),      DEC(HLm),    LDn(HLm),      &M::OpScf,       JRc(CY),       ADDHL(SP),     &M::OpLoadAHL<-1>, DECw(SP),    INC(A),        DEC(A),         LDn(A),        &M::OpCcf,
/* 4x */ LD(B, B),      LD(B, C),   LD(B, D),        LD(B, E),      LD(B, H),      LD(B, L),    LD(B, HLm),    LD(B, A),        LD(C, B),      LD(C, C),      LD(C, D),        LD(C, E),      LD(C, H),      LD(C, L),       LD(C, HLm),    LD(C, A),
/* 5x */ LD(D, B),      LD(D, C),   LD(D, D),        LD(D, E),      LD(D, H),      LD(D, L),    LD(D, HLm),    LD(D, A),        LD(E, B),      LD(E, C),      LD(E, D),        LD(E, E),      LD(E, H),      LD(E, L),       LD(E, HLm),    LD(E, A),
/* 6x */ LD(H, B),      LD(H, C),   LD(H, D),        LD(H, E),      LD(H, H),      LD(H, L),    LD(H, HLm),    LD(H, A),        LD(L, B),      LD(L, C),      LD(L, D),        LD(L, E),      LD(L, H),      LD(L, L),       LD(L, HLm),    LD(L, A),
/* 7x */ LD(HLm, B),    LD(HLm, C), LD(HLm, D),      LD(HLm, E),    LD(HLm, H),    LD(HLm, L),  &M::OpHalt,    LD(HLm, A),      LD(A, B),      LD(A, C),      LD(A, D),        LD(A, E),      LD(A, H),      LD(A, L),       LD(A, HLm),    LD(A, A),
/* 8x */ ALU(ADD, B),   ALU(ADD, C), ALU(ADD, D),    ALU(ADD, E),   ALU(ADD, H),   ALU(ADD, L), ALU(ADD, HLm), ALU(ADD, A),     ALU(ADC, B),   ALU(ADC, C),   ALU(ADC, D),     ALU(ADC, E),   ALU(ADC, H),   ALU(ADC, L),    ALU(ADC, HLm), ALU(ADC, A),
/* 9x */ ALU(SUB, B),   ALU(SUB, C), ALU(SUB, D),    ALU(SUB, E),   ALU(SUB, H),   ALU(SUB, L), ALU(SUB, HLm), ALU(SUB, A),     ALU(SBC, B),   ALU(SBC, C),   ALU(SBC, D),     ALU(SBC, E),   ALU(SBC, H),   ALU(SBC, L),    ALU(SBC, HLm), ALU(SBC, A),
/* Ax */ ALU(AND, B),   ALU(AND, C), ALU(AND, D),    ALU(AND, E),   ALU(AND, H),   ALU(AND, L), ALU(AND, HLm), ALU(AND, A),     ALU(XOR, B),   ALU(XOR, C),   ALU(XOR, D),     ALU(XOR, E),   ALU(XOR, H),   ALU(XOR, L),    ALU(XOR, HLm), ALU(XOR, A),
/* Bx */ ALU(OR, B),    ALU(OR, C), ALU(OR, D),      ALU(OR, E),    ALU(OR, H),    ALU(OR, L),  ALU(OR, HLm),  ALU(OR, A),      ALU(CP, B),    ALU(CP, C),    ALU(CP, D),      ALU(CP, E),    ALU(CP, H),    ALU(CP, L),     ALU(CP, HLm),  ALU(CP, A),
/* Cx */ RETc(NZ),      POP(BC),    JPc(NZ),         &M::OpJp,      CALLc(NZ),     PUSH(BC),    ALUn(ADD),     RST(0x00),       RETc(Z),      &M::OpRet,     JPc(Z),         &M::OpPrefixCB, CALLc(Z),    &M::OpCall,     ALUn(ADC),     RST(0x08),
/* Dx */ RETc(NC),     POP(DE),    JPc(NC),        ___,           CALLc(NC),    PUSH(DE),    ALUn(SUB),     RST(0x10),       RETc(CY),      &M::OpReti,    JPc(CY),         ___,           CALLc(CY),     ___,            ALUn(SBC),     RST(0x18),
/* Ex */ &M::OpLdhNA,   POP(HL),    &M::OpLdCA,      &M::OpExSpHL,  ___,           PUSH(HL),    ALUn(AND),     RST(0x20),       &M::OpAddSpE,  &M::OpJpHL,    &M::OpLdNnA,     ___,           ___,           &M::OpPrefixED, ALUn(XOR),     RST(0x28),
/* Fx */ &M::OpLdhAN,   POP(AF),    &M::OpLdAC,      &M::OpDi,      ___,           PUSH(AF),    ALUn(OR),      RST(0x30),       &M::OpLdHLSpE, &M::OpLdSpHL,  &M::OpLdANn,     &M::OpEi,      ___,           ___,            ALUn(CP),      RST(0x38),
};
// clang-format on

// A handler as a plain function taking the machine: the run loop calls these, which skips
// the adjustment and virtual test of a call through a pointer to member. Each one is the
// handler's body inlined into a function of its own.
template <OpHandler F>
void CallHandler(CMachine* machine) {
    (machine->*F)();
}

template <std::size_t... Opcodes>
constexpr std::array<OpFunc, 256> PlainHandlers(std::index_sequence<Opcodes...>) {
    return {&CallHandler<kOpMap[Opcodes]>...};
}
constexpr std::array<OpFunc, 256> kPlainHandlers = PlainHandlers(std::make_index_sequence<256>());
}  // namespace

void CMachine::BuildOpTables() {
    std::copy(std::begin(kOpMap), std::end(kOpMap), m_opTable);

    // No two-byte 0xED sequence is an instruction: each one is reported.
    std::fill(std::begin(m_opTableED), std::end(m_opTableED), &CMachine::OpUnrecognizedED);

    std::copy(kPlainHandlers.begin(), kPlainHandlers.end(), m_opFuncs);
}

void CMachine::OpPrefixED() {
    const u8 second = m_pFetch[g_regs.PC++];
    (this->*m_opTableED[second])();
}
