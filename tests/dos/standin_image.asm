; STANDIN.EXE: a small driver image with the head, handshake and calling convention of
; WD1024.EXE, for proving the DOS host loader and the DOSBox runs on their own. Most slots only
; remove their argument words; a few do real work:
;
;   OpenGraphics   the first call saves the BIOS mode, sets mode 5Dh and checks it (status 10
;                  and the old mode set again when it is missing), enables PR0B, clears rows
;                  0-511 and allocates a 16 KB block whose segment it reports
;   CloseGraphics  sets the saved mode again and frees the block
;   GetColor, SetColor
;   FillBox        a box in the current colour, ORed, for corners x0 < x1 and y0 <= y1 in rows
;                  0-511 (no clip window, origin or scale)
;
; One code segment and one data segment, in that order; the entries reach their data through
; the relocated segment word of the pointer at offset 3. Started from the DOS prompt it prints
; the notice and exits.

bits 16
cpu 386

%include "slot_words.inc"
%include "mz_header.inc"

DATA_PARAS  equ (code_end - code_start + 15) / 16
RESIDENT    equ DATA_PARAS + (data_end - data_start + 15) / 16
MODE_5D     equ 5Dh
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
    db 'Western Digital WD90C00 1024x768 16 color display driver V4.02 - '
    db 'load it from the design program', 13, 10, '$'

entry_table:
%assign k 0
%rep SLOT_COUNT
    dw entry_%[k]
%assign k k + 1
%endrep

; Slots without work of their own only remove their words.
%define WORKS_0
%define WORKS_1
%define WORKS_7
%define WORKS_8
%define WORKS_44
%assign k 0
%rep SLOT_COUNT
%ifndef WORKS_%[k]
entry_%[k]:
    retf SLOT_WORDS_%[k] * 2
%endif
%assign k k + 1
%endrep

; Entry frame: BP, the return address, then the words, the last declared nearest.
%define ARG(i) [bp + 6 + 2 * (i)]

%macro ENTRY_BEGIN 0
    push bp
    mov bp, sp
    push ds
    push es
    push si
    push di
    mov ds, [cs:5]
%endmacro

%macro ENTRY_END 1
    pop di
    pop si
    pop es
    pop ds
    pop bp
    retf %1
%endmacro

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

; OpenGraphics(capSeg far, maxScale, status far): status is ARG(0..1), capSeg ARG(3..4).
entry_0:
    ENTRY_BEGIN
    cmp byte [open], 0
    jne .opened
    mov ah, 0Fh
    int 10h
    mov [saved_mode], al
    mov ax, MODE_5D
    int 10h
    mov ah, 0Fh
    int 10h
    cmp al, MODE_5D
    je .mode
    movzx ax, byte [saved_mode]
    int 10h
    les di, ARG(0)
    mov byte [es:di], 10
    jmp .out
.mode:
    mov byte [open], 1
    mov dx, 3CEh
    mov ax, 050Fh               ; PR5: unlock
    out dx, ax
    mov al, 0Bh                 ; PR1 bit 3: PR0B serves 0000h-7FFFh
    out dx, al
    inc dx
    in al, dx
    or al, 08h
    out dx, al
    dec dx
    mov ax, 0009h               ; PR0A = 0
    out dx, ax
    mov ax, 000Ah               ; PR0B = 0
    out dx, ax
    mov ax, 0005h               ; write mode 0
    out dx, ax
    mov ax, 0003h               ; replace
    out dx, ax
    mov dx, 3C4h
    mov ax, 0F02h               ; all planes
    out dx, ax
    mov ax, 0A000h
    mov es, ax
    xor di, di
    xor ax, ax
    mov cx, 8000h
    cld
    rep stosw
    mov ah, 48h
    mov bx, 400h
    int 21h
    jc .status
    mov [cap_seg], ax
    les di, ARG(3)
    mov [es:di], ax
    xor ax, ax
.status:
    les di, ARG(0)
    mov [es:di], al
    jmp .out
.opened:
    les di, ARG(0)
    mov byte [es:di], 0
.out:
    xor ax, ax
    ENTRY_END 10

; CloseGraphics()
entry_1:
    ENTRY_BEGIN
    cmp byte [open], 0
    je .out
    mov byte [open], 0
    movzx ax, byte [saved_mode]
    int 10h
    mov es, [cap_seg]
    mov ah, 49h
    int 21h
.out:
    ENTRY_END 0

; GetColor() -> byte
entry_7:
    ENTRY_BEGIN
    mov al, [color]
    ENTRY_END 0

; SetColor(color)
entry_8:
    ENTRY_BEGIN
    mov al, ARG(0)
    and al, 0Fh
    mov [color], al
    ENTRY_END 2

; FillBox(x0, y0, x1, y1): y1 is ARG(0), x1 ARG(1), y0 ARG(2), x0 ARG(3).
entry_44:
    ENTRY_BEGIN
    movzx bx, byte [color]
    mov ah, [plane_mask_map + bx]
    mov al, 02h
    mov dx, 3C4h
    out dx, ax
    mov dx, 3CEh
    mov ax, 1003h               ; OR
    out dx, ax
    ; The edge masks.
    mov cx, ARG(3)
    and cl, 7
    mov bl, 0FFh
    shr bl, cl
    mov cx, ARG(1)
    and cl, 7
    mov bh, 80h
    sar bh, cl
    mov ax, 0A000h
    mov es, ax
    mov si, ARG(2)              ; row
.row:
    mov di, si
    shl di, 7
    mov ax, ARG(3)
    shr ax, 3
    add di, ax                  ; first byte
    mov dx, si
    shl dx, 7
    mov ax, ARG(1)
    shr ax, 3
    add dx, ax                  ; last byte
    cmp di, dx
    jne .wide
    mov al, bl
    and al, bh
    mov ah, [es:di]
    mov [es:di], al
    jmp .next
.wide:
    mov al, [es:di]
    mov [es:di], bl
    inc di
.middle:
    cmp di, dx
    je .last
    mov al, [es:di]
    mov byte [es:di], 0FFh
    inc di
    jmp .middle
.last:
    mov al, [es:di]
    mov [es:di], bh
.next:
    inc si
    cmp si, ARG(0)
    jle .row
    ENTRY_END 8

code_end:

; ---------------------------------------------------------------------------------------------
section data follows=code vstart=0 align=16
data_start:
DescriptionText db 'Western Digital WD90C00 1024x768 16 color', 0
color           db 15
open            db 0
saved_mode      db 0
                db 0
cap_seg         dw 0
plane_mask_map  db 0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15
                times 256 db 0
stack_top:
data_end:

file_bytes equ 32 + DATA_PARAS * 16 + (data_end - data_start)
