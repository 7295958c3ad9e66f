// The opcode map and the tables that dispatch through it.
#include <algorithm>

#include "cpu/ops_alu.h"
#include "cpu/ops_load.h"
#include "cpu/stretch.h"

namespace {
using M = CMachine;

// Short names for the map below. Register fields B C D E H L (HL) A; pair fields BC DE HL
// SP/AF; conditions NZ Z NC CY (carry).
enum : int { B = kRegB, C = kRegC, D = kRegD, E = kRegE, H = kRegH, L = kRegL, HLm = kRegHLInd, A = kRegA };
// SP and AF are both 3, so the instruction body decides which is meant: LDnn(SP) and PUSH(AF) pass
// the same number.
enum : int { BC = kPairBC, DE = kPairDE, HL = kPairHL, SP = kPairSP, AF = kPairAF };
// Carry is CY here because C already names the register in the same scope.
enum : int { NZ = kCondNZ, Z = kCondZ, NC = kCondNC, CY = kCondC };

// One entry of the map: the m_opTable handler and the run loop's form of it.
struct OpEntry {
    // Works on g_regs: PC, A and the flags are taken from there and are back there when it
    // returns.
    OpHandler handler;
    // Takes PC, A and the flags as arguments and hands them on to the next instruction. It must
    // have the same effect as handler, which is why kInstr makes both from one body.
    StretchOp stretch;
};
// An instruction whose body is in cpu/ops_*.h.
template <cpu::Body Run>
constexpr OpEntry kInstr{&M::Exec<Run>, &cpu::RunInStretch<Run>};
// A handler of the machine's own, run on g_regs.PC.
template <OpHandler Handler>
constexpr OpEntry kMember{Handler, &cpu::RunMemberInStretch<Handler>};

// These macros turn a cell of the map into an OpEntry. LD(B, C) becomes kInstr<&cpu::OpLdRR<0,
// 1>>, which holds Exec and RunInStretch, both instantiated for that one body.
#define LD(d, s) kInstr<&cpu::OpLdRR<d, s>>
#define LDn(r) kInstr<&cpu::OpLdRImm<r>>
#define LDnn(p) kInstr<&cpu::OpLdPairImm<p>>
#define STA(p) kInstr<&cpu::OpStoreAIndirect<p>>
#define LDA(p) kInstr<&cpu::OpLoadAIndirect<p>>
#define INC(r) kInstr<&cpu::OpIncR<r>>
#define DEC(r) kInstr<&cpu::OpDecR<r>>
#define INCw(p) kInstr<&cpu::OpIncPair<p>>
#define DECw(p) kInstr<&cpu::OpDecPair<p>>
#define ADDHL(p) kInstr<&cpu::OpAddHLPair<p>>
#define ALU(op, r) kInstr<&cpu::OpAluR<op, r>>
#define ALUn(op) kInstr<&cpu::OpAluImm<op>>
#define PUSH(p) kInstr<&cpu::OpPush<p>>
#define POP(p) kInstr<&cpu::OpPop<p>>
#define JRc(cc) kInstr<&cpu::OpJrCc<cc>>
#define JPc(cc) kInstr<&cpu::OpJpCc<cc>>
#define CALLc(cc) kInstr<&cpu::OpCallCc<cc>>
#define RETc(cc) kInstr<&cpu::OpRetCc<cc>>
#define RST(t) kInstr<&cpu::OpRst<t>>
// The argument is pasted in behind cpu::, so it must be a bare name from that namespace, as in
// ROT(kRotRlca).
#define ROT(k) kInstr<&cpu::OpRotateA<cpu::k>>
// A body with one template argument can be passed as it is, as in OP(OpStoreAHL<1>). One with two
// would need a macro of its own, since the preprocessor splits arguments at the comma between
// them.
#define OP(name) kInstr<&cpu::name>
// HALT and the 0xCB prefix pair their member handler with a stretch form of their own, where
// kMember would wrap the handler itself.
#define HALT \
    OpEntry { &M::OpHalt, &cpu::RunHaltInStretch }
#define PREFIX_CB \
    OpEntry { &M::OpPrefixCB, &cpu::RunPrefixCBInStretch }
#define PREFIX_ED kMember<&M::OpPrefixED>
#define ___ kMember<&M::OpUnrecognized>  // no instruction: reported

enum : int {
    ADD = kAluAdd,
    ADC = kAluAdc,
    SUB = kAluSub,
    SBC = kAluSbc,
    AND = kAluAnd,
    XOR = kAluXor,
    OR = kAluOr,
    CP = kAluCp
};

// clang-format off
constexpr OpEntry kOpMap[256] = {
//        x0            x1          x2               x3             x4             x5           x6             x7               x8             x9             xA               xB             xC             xD              xE             xF
/* 0x */ OP(OpNop),     LDnn(BC),   STA(BC),         INCw(BC),      INC(B),        DEC(B),      LDn(B),        ROT(kRotRlca),   OP(OpLdNnSp),  ADDHL(BC),     LDA(BC),         DECw(BC),      INC(C),        DEC(C),         LDn(C),        ROT(kRotRrca),
/* 1x */ ___,           LDnn(DE),   STA(DE),         INCw(DE),      INC(D),        DEC(D),      LDn(D),        ROT(kRotRla),    OP(OpJr),      ADDHL(DE),     LDA(DE),         DECw(DE),      INC(E),        DEC(E),         LDn(E),        ROT(kRotRra),
/* 2x */ JRc(NZ),       LDnn(HL),   OP(OpStoreAHL<1>), INCw(HL),    INC(H),        DEC(H),      LDn(H),        OP(OpDaa),       JRc(Z),       ADDHL(HL),     OP(OpLoadAHL<1>), DECw(HL),     INC(L),        DEC(L),         LDn(L),        OP(OpCpl),
/* 3x */ JRc(NC),      LDnn(SP),   OP(OpStoreAHL<-1>), INCw(SP),   INC(HLm),      DEC(HLm),    LDn(HLm),      OP(OpScf),       JRc(CY),       ADDHL(SP),     OP(OpLoadAHL<-1>), DECw(SP),    INC(A),        DEC(A),         LDn(A),        OP(OpCcf),
/* 4x */ LD(B, B),      LD(B, C),   LD(B, D),        LD(B, E),      LD(B, H),      LD(B, L),    LD(B, HLm),    LD(B, A),        LD(C, B),      LD(C, C),      LD(C, D),        LD(C, E),      LD(C, H),      LD(C, L),       LD(C, HLm),    LD(C, A),
/* 5x */ LD(D, B),      LD(D, C),   LD(D, D),        LD(D, E),      LD(D, H),      LD(D, L),    LD(D, HLm),    LD(D, A),        LD(E, B),      LD(E, C),      LD(E, D),        LD(E, E),      LD(E, H),      LD(E, L),       LD(E, HLm),    LD(E, A),
/* 6x */ LD(H, B),      LD(H, C),   LD(H, D),        LD(H, E),      LD(H, H),      LD(H, L),    LD(H, HLm),    LD(H, A),        LD(L, B),      LD(L, C),      LD(L, D),        LD(L, E),      LD(L, H),      LD(L, L),       LD(L, HLm),    LD(L, A),
/* 7x */ LD(HLm, B),    LD(HLm, C), LD(HLm, D),      LD(HLm, E),    LD(HLm, H),    LD(HLm, L),  HALT,    LD(HLm, A),      LD(A, B),      LD(A, C),      LD(A, D),        LD(A, E),      LD(A, H),      LD(A, L),       LD(A, HLm),    LD(A, A),
/* 8x */ ALU(ADD, B),   ALU(ADD, C), ALU(ADD, D),    ALU(ADD, E),   ALU(ADD, H),   ALU(ADD, L), ALU(ADD, HLm), ALU(ADD, A),     ALU(ADC, B),   ALU(ADC, C),   ALU(ADC, D),     ALU(ADC, E),   ALU(ADC, H),   ALU(ADC, L),    ALU(ADC, HLm), ALU(ADC, A),
/* 9x */ ALU(SUB, B),   ALU(SUB, C), ALU(SUB, D),    ALU(SUB, E),   ALU(SUB, H),   ALU(SUB, L), ALU(SUB, HLm), ALU(SUB, A),     ALU(SBC, B),   ALU(SBC, C),   ALU(SBC, D),     ALU(SBC, E),   ALU(SBC, H),   ALU(SBC, L),    ALU(SBC, HLm), ALU(SBC, A),
/* Ax */ ALU(AND, B),   ALU(AND, C), ALU(AND, D),    ALU(AND, E),   ALU(AND, H),   ALU(AND, L), ALU(AND, HLm), ALU(AND, A),     ALU(XOR, B),   ALU(XOR, C),   ALU(XOR, D),     ALU(XOR, E),   ALU(XOR, H),   ALU(XOR, L),    ALU(XOR, HLm), ALU(XOR, A),
/* Bx */ ALU(OR, B),    ALU(OR, C), ALU(OR, D),      ALU(OR, E),    ALU(OR, H),    ALU(OR, L),  ALU(OR, HLm),  ALU(OR, A),      ALU(CP, B),    ALU(CP, C),    ALU(CP, D),      ALU(CP, E),    ALU(CP, H),    ALU(CP, L),     ALU(CP, HLm),  ALU(CP, A),
/* Cx */ RETc(NZ),      POP(BC),    JPc(NZ),         OP(OpJp),      CALLc(NZ),     PUSH(BC),    ALUn(ADD),     RST(0x00),       RETc(Z),      OP(OpRet),     JPc(Z),         PREFIX_CB, CALLc(Z),    OP(OpCall),     ALUn(ADC),     RST(0x08),
/* Dx */ RETc(NC),     POP(DE),    JPc(NC),        ___,           CALLc(NC),    PUSH(DE),    ALUn(SUB),     RST(0x10),       RETc(CY),      OP(OpReti),    JPc(CY),         ___,           CALLc(CY),     ___,            ALUn(SBC),     RST(0x18),
/* Ex */ OP(OpLdhNA),   POP(HL),    OP(OpLdCA),      OP(OpExSpHL),  ___,           PUSH(HL),    ALUn(AND),     RST(0x20),       OP(OpAddSpE),  OP(OpJpHL),    OP(OpLdNnA),     ___,           ___,           PREFIX_ED, ALUn(XOR),     RST(0x28),
/* Fx */ OP(OpLdhAN),   POP(AF),    OP(OpLdAC),      OP(OpDi),      ___,           PUSH(AF),    ALUn(OR),      RST(0x30),       OP(OpLdHLSpE), OP(OpLdSpHL),  OP(OpLdANn),     OP(OpEi),      ___,           ___,            ALUn(CP),      RST(0x38),
};
// clang-format on

}  // namespace

// Runs one instruction outside a stretch: the registers are gathered into a Cpu, the body works on
// that copy, and the result goes back to g_regs. The body is the same one that RunInStretch uses,
// so a change to an instruction reaches both ways of running it.
template <void (*Body)(cpu::Cpu&)>
void CMachine::Exec() {
    // FromRegs also copies the first two bytes of memory behind the address space, so an
    // instruction at 0xFFFF finds its operand bytes there, as if the address had wrapped to
    // 0x0000.
    cpu::Cpu c = cpu::Cpu::FromRegs(m_pMem);
    Body(c);
    // A store the body has put off is made first, while g_regs.PC still holds its value from
    // before the body. Then PC is cut to 16 bits, so 0x10001 becomes 0x0001, and A and the flag
    // byte are written back.
    c.ToRegs();
}

// Carries a put-off store to FinishDeferred, whose arguments have no room for it. One slot is
// enough, because a body puts off no more than its last store and that store is made before the
// next instruction runs.
cpu::DeferredStore cpu::g_deferred{};

// Makes the store that a handler in a stretch has put off, then goes on with the stretch. PC, A
// and the flags pass through unchanged, and left still counts the storing instruction.
void cpu::FinishDeferred(u8* mem, u64 pc, u32 left, u64 a, u64 zsc) {
    Cpu c{mem, pc, static_cast<u8>(a), static_cast<u32>(zsc)};
    // The kind chooses the path in Finish: one byte through WriteSpecial, or two through
    // PushSpecial. A push with SP at 0x0000 arrives as a push to 0xFFFE, and PushSpecial writes
    // the high byte to 0xFFFF and then the low byte to 0xFFFE.
    c.deferred = g_deferred.kind;
    c.deferredAddress = g_deferred.address;
    c.deferredValue = g_deferred.value;
    // The store has to be complete before RunNext, since it can change what the next instruction
    // reads, for instance when it makes the bank controller map another ROM bank.
    c.Finish();
    // The storing instruction is counted off here: with left at 1 it was the last and the stretch
    // ends, with left at 3 RunNext gets 2.
    if (--left == 0) return EndStretch(pc, a, zsc);
    // RunNext leads on to further handlers, which can come back here, so a plain call would add a
    // stack frame for each such store in the stretch.
    BRISKLET_TAIL_CALL return RunNext(mem, pc, left, a, zsc);
}

// Splits kOpMap into the two tables that are indexed by opcode, so that an opcode means the same
// instruction in both. Entry 0xCB, for example, gives OpPrefixCB to one and RunPrefixCBInStretch
// to the other. The tables must be filled before anything is dispatched through them.
void CMachine::BuildOpTables() {
    // The counter is an int because a u8 would wrap from 255 to 0 and never end the loop.
    for (int opcode = 0; opcode < 256; ++opcode) {
        m_opTable[opcode] = kOpMap[opcode].handler;
        m_stretchOps[opcode] = kOpMap[opcode].stretch;
    }

    // No two-byte 0xED sequence is an instruction: each one is reported.
    std::fill(std::begin(m_opTableED), std::end(m_opTableED), &CMachine::OpUnrecognizedED);
}

// Expects PC to be past the 0xED byte already. With the prefix at 0x0150, the second byte is read
// at 0x0151 and the handler from m_opTableED starts with PC at 0x0152.
void CMachine::OpPrefixED() {
    // PC is 16 bits wide, so a second byte read at 0xFFFF leaves it at 0x0000.
    const u8 second = m_pFetch[g_regs.PC++];
    (this->*m_opTableED[second])();
}
