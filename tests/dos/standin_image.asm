; STANDIN.EXE: a small driver image with the head, handshake and calling convention of
; WD1024.EXE, for the host loader's own tests, which patch its bytes: the entry table follows
; the notice, and every entry only removes its argument words with a RETF n. One code segment
; and one data segment, in that order, with one relocation: the segment word of the pointer at
; offset 3. Started from the DOS prompt it prints the notice and exits.
;
; OpenGraphics sets mode 5Dh and fills all 128 KB of each plane through PR0A alone, for the
; loader's plane dump: the 512 bytes from display byte 512 * k of plane p all hold
; (k + 40h * p) & FFh.

bits 16
cpu 386

%include "slot_words.inc"
%include "mz_header.inc"

DATA_PARAS  equ (code_end - code_start + 15) / 16
RESIDENT    equ DATA_PARAS + (data_end - data_start + 15) / 16
PSP_INT20   equ 20CDh

section header start=0 vstart=0
    ; One relocation; the stack of a start from the DOS prompt in the data segment.
    MZ_HEADER file_bytes, 1, 0, 0FFFFh, DATA_PARAS, stack_top, 0
    dw 5, 0                     ; the segment word of the pointer at offset 3
    times 32 - ($ - $$) db 0

; ---------------------------------------------------------------------------------------------
section code follows=header vstart=0 align=16
code_start:
    jmp near handshake
    dw DescriptionText, DATA_PARAS
    db 'wd1024 stand-in image for the DOS host loader', 13, 10, '$'

entry_table:
%assign k 0
%rep SLOT_COUNT
    dw entry_%[k]
%assign k k + 1
%endrep

%assign k 0
%rep SLOT_COUNT
entry_%[k]:
%if k == 0
    jmp near fill_planes
%else
    retf SLOT_WORDS_%[k] * 2
%endif
%assign k k + 1
%endrep

fill_planes:
    push es
    push di
    mov ax, 005Dh
    int 10h
    mov dx, 3CEh
    mov ax, 050Fh               ; PR5 = 05h: unlocked
    out dx, ax
    mov ax, 000Bh               ; PR1 = 0: PR0A maps the whole window
    out dx, ax
    mov ax, 0A000h
    mov es, ax
    xor bx, bx                  ; BL the plane, BH PR0A
.plane:
    mov cl, bl
    mov ah, 1
    shl ah, cl
    mov al, 02h                 ; Map Mask = plane BL only
    mov dx, 3C4h
    out dx, ax
    mov dx, 3CEh
    xor bh, bh
.bank:
    mov al, 09h
    mov ah, bh
    out dx, ax
    ; 128 runs of 512 bytes: run k of this window is run 8 * BH + k of the plane.
    movzx ax, bh
    shl ax, 3
    mov ah, bl
    shl ah, 6
    add al, ah
    xor di, di
    mov si, 128
.run:
    mov cx, 512
    rep stosb
    inc al
    dec si
    jnz .run
    add bh, 10h
    cmp bh, 20h
    jb .bank
    inc bl
    cmp bl, 4
    jb .plane
    pop di
    pop es
    retf SLOT_WORDS_0 * 2

handshake:
    mov ax, ds
    mov bx, es
    cmp ax, bx
    jne .host
    cmp word [0], PSP_INT20
    jne .host
    push cs
    pop ds
    mov dx, 7
    mov ah, 09h
    int 21h
    mov ax, 4C00h
    int 21h
.host:
    push bp
    mov bp, sp
    push es
    push di
    les di, [bp + 6]
    mov ax, [es:di + 6]
    cmp ax, 0A55Ah
    je .colors
    cmp ax, 0A55Bh
    jne .announce
.colors:
    mov word [es:di + 8], 16
    cmp ax, 0A55Ah
    je .record
.announce:
    push es
    push cs
    pop es
    mov bx, RESIDENT
    mov ah, 4Ah
    int 21h
    pop es
    push ds
    push cs
    pop ds
    mov dx, 7
    mov ah, 09h
    int 21h
    pop ds
.record:
    mov word [es:di], 13
    mov word [es:di + 2], entry_table
    mov [es:di + 4], cs
    mov ax, RESIDENT
    pop di
    pop es
    pop bp
    retf 4

code_end:

; ---------------------------------------------------------------------------------------------
section data follows=code vstart=0 align=16
data_start:
DescriptionText db 'Western Digital WD90C00 1024x768 16 color', 0
                times 256 db 0
stack_top:
data_end:

file_bytes equ 32 + DATA_PARAS * 16 + (data_end - data_start)
