#include "phone/GBPCtrl.h"

TGBPCtrl GBP;

#if defined(VELMORAN_GBP_EITHER_CONVENTION)
// The frame pointer (EBP) is preserved by both conventions, so the stack
// pointer comes back from it after the call, whether the callee popped its
// arguments (__stdcall) or not (__cdecl). No C or C++ construct says "either
// convention", hence these few instructions. They switch to .text
// themselves (COFF has no .pushsection), so they stay the last thing in this
// file.
// NOLINTNEXTLINE(hicpp-no-assembler): see above.
asm(R"(
    .text
    .globl _VelmoranCallKeepingStack
    .def _VelmoranCallKeepingStack; .scl 2; .type 32; .endef
_VelmoranCallKeepingStack:
    pushl %ebp
    movl %esp, %ebp
    movl 16(%ebp), %ecx           # count
    movl 12(%ebp), %edx           # words
    leal 0(,%ecx,4), %eax
    subl %eax, %esp               # aligned to 16 once the words are pushed
    andl $-16, %esp
    addl %eax, %esp
1:  testl %ecx, %ecx
    jz 2f
    pushl -4(%edx,%ecx,4)         # last word first
    decl %ecx
    jmp 1b
2:  call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
)");
#endif
