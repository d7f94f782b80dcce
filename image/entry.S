/* The entry stubs, the code they share, and the int 21h and int 10h routines of the 16-bit
 * image (real mode, 386 or later; GNU assembler syntax, assembled with clang -m16).
 *
 * A host reaches slot k by a far call to stub k. The stub never stores on the host's stack: it
 * keeps the host's ESP in the entry frame in the code segment, then the shared code keeps SS,
 * DS, ES, FS and GS there too, switches to the driver's own stack at the top of its data
 * segment (the compiled code assumes SS = DS = ES), points GS at the display window, clears the
 * direction flag and calls WdEnter with the stub's number. The thunk reads the arguments from
 * the host's stack through FS and leaves the result in the frame. On the way back the shared
 * code loads the result into DX:AX, puts back the host's segment registers and ESP, and jumps
 * to the stub's far return, which removes the slot's argument words. SI, DI, BP, DS, SS:SP and
 * the direction flag (clear) are as the host had them; AX, BX, CX and DX are not kept. */
#include "driver/image_layout.h"

#if WD_STUB_STRIDE != 16
#error "the shared code finds a stub by shifting its number left by 4"
#endif

        .code16

        .section .stubs, "ax", @progbits
        .globl WdStubs
WdStubs:

.macro ENTRY_STUB index, words
        .org (\index) * WD_STUB_STRIDE, 0xCC
        movl %esp, %cs:WD_FRAME_HOST_ESP
        movw $(\index), %ax
        jmp WdEntryCommon
        .org (\index) * WD_STUB_STRIDE + WD_STUB_RETURN, 0xCC
        lret $(2 * (\words))
.endm

#define WD_SLOT(slot, name, words, ...) ENTRY_STUB slot, words
#include "driver/slots.def"
#undef WD_SLOT
        /* The handshake: one far pointer. */
        ENTRY_STUB WD_HANDSHAKE_STUB, 2
        .org WD_STUB_COUNT * WD_STUB_STRIDE, 0xCC

WdEntryCommon:
        movw %ss, %cs:WD_FRAME_HOST_SS
        movw %ds, %cs:WD_FRAME_HOST_DS
        movw %es, %cs:WD_FRAME_HOST_ES
        movw %fs, %cs:WD_FRAME_HOST_FS
        movw %gs, %cs:WD_FRAME_HOST_GS
        movw %ax, %cs:WD_FRAME_STUB
        movw %cs:WD_FRAME_DATA_SEG, %dx
        movw %dx, %ss                   /* no interrupt until ESP is loaded too */
        movl $WD_DATA_BYTES, %esp
        movw %dx, %ds
        movw %dx, %es
        movw $0xA000, %dx
        movw %dx, %gs
        cld
        movzwl %ax, %eax
        pushl %eax
        calll WdEnter
        addl $4, %esp
        movw %cs:WD_FRAME_STUB, %bx
        shlw $4, %bx
        addw $(WD_STUB_BASE + WD_STUB_RETURN), %bx
        movw %cs:WD_FRAME_RESULT_AX, %ax
        movw %cs:WD_FRAME_RESULT_DX, %dx
        movw %cs:WD_FRAME_HOST_GS, %gs
        movw %cs:WD_FRAME_HOST_FS, %fs
        movw %cs:WD_FRAME_HOST_ES, %es
        movw %cs:WD_FRAME_HOST_DS, %ds
        movw %cs:WD_FRAME_HOST_SS, %ss  /* no interrupt until ESP is loaded too */
        movl %cs:WD_FRAME_HOST_ESP, %esp
        jmp *%bx

/* void WdInt21(Regs* r), void WdInt10(Regs* r): cdecl with 32-bit stack slots, as the compiled
 * code calls. AX, BX, CX, DX, SI, DI, DS and ES are loaded from the record, the interrupt is
 * raised, and the registers and the carry flag are stored back. The record is reached through
 * BP, whose default segment is SS, the driver's data segment, whatever DS holds. */
.macro SERVICE name, vector
        .section .text.\name, "ax", @progbits
        .globl \name
\name:
        pushl %ebp
        pushl %esi
        pushl %edi
        pushl %ebx
        movl 20(%esp), %ebp
        pushl %ebp                      /* the record, kept across the interrupt */
        movw 14(%ebp), %es
        movw 2(%ebp), %bx
        movw 4(%ebp), %cx
        movw 6(%ebp), %dx
        movw 8(%ebp), %si
        movw 10(%ebp), %di
        movw 0(%ebp), %ax
        movw 12(%ebp), %ds
        int $\vector
        movl (%esp), %ebp
        setc 16(%ebp)
        movw %ax, 0(%ebp)
        movw %bx, 2(%ebp)
        movw %cx, 4(%ebp)
        movw %dx, 6(%ebp)
        movw %si, 8(%ebp)
        movw %di, 10(%ebp)
        movw %ds, 12(%ebp)
        movw %es, 14(%ebp)
        movw %ss, %ax
        movw %ax, %ds
        movw %ax, %es
        popl %ebp
        popl %ebx
        popl %edi
        popl %esi
        popl %ebp
        retl
.endm

        SERVICE WdInt21, 0x21
        SERVICE WdInt10, 0x10
