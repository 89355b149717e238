# Start-up for the test programs: own stack, zeroed .bss, main, exit(main()).
# Nothing here depends on what the loader leaves in registers, so the same
# code runs under qemu-ppc and from a DOL.
    .section .text.start,"ax",@progbits
    .globl _start
    .type _start,@function
_start:
    lis 1, __stack_top@ha
    addi 1, 1, __stack_top@l
    li 0, 0
    stwu 0, -16(1)          # end of the back chain
    lis 3, __bss_start@ha
    addi 3, 3, __bss_start@l
    lis 4, __bss_end@ha
    addi 4, 4, __bss_end@l
    li 5, 0
1:  cmplw 3, 4
    bge 2f
    stb 5, 0(3)
    addi 3, 3, 1
    b 1b
2:  bl main
    li 0, 1                 # exit(r3)
    sc
    b .
    .size _start, .-_start

    .section .note.GNU-stack,"",@progbits
