/*
 * VelmoranCallKeepingStack for 32-bit Windows (i386, COFF, GNU as syntax):
 * calls a phone library function whether it pops its own arguments
 * (__stdcall) or leaves that to the caller (__cdecl). The frame pointer (EBP)
 * is preserved by both conventions, so the stack pointer comes back from it
 * after the call, whatever the callee did to it. No C or C++ construct says
 * "either convention", hence these few instructions, declared for C++ in
 * CallKeepingStack.h.
 *
 *   std::int32_t VelmoranCallKeepingStack(const void* function,
 *                                         const std::uint32_t* words,
 *                                         std::uint32_t count);
 *
 * Pushes `count` 32-bit words (words[0] the first argument) so that the
 * stack is 16-byte aligned at the call, as GCC's code expects it, calls
 * `function` and returns what it left in EAX.
 */
    .text
    .globl _VelmoranCallKeepingStack
    .def _VelmoranCallKeepingStack; .scl 2; .type 32; .endef
_VelmoranCallKeepingStack:
    pushl %ebp
    movl %esp, %ebp
    movl 16(%ebp), %ecx           /* count */
    movl 12(%ebp), %edx           /* words */
    leal 0(,%ecx,4), %eax
    subl %eax, %esp               /* aligned to 16 once the words are pushed */
    andl $-16, %esp
    addl %eax, %esp
1:  testl %ecx, %ecx
    jz 2f
    pushl -4(%edx,%ecx,4)         /* last word first */
    decl %ecx
    jmp 1b
2:  call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
