; Small far routines for the x86 processor's tests. The file starts with a table: the number of
; routines, then each routine's offset, in the order of the Routine enum in x86_cpu_test.cpp.
; Every routine is entered by a far call with DS = ES = the test's data segment; results go to
; the data segment from offset 0.
bits 16
org 0

%define WINDOW 0A000h

table:
  dw (table_end - table - 2) / 2
  dw ports, read8, read16, read32, write8, write16, write32, xor16
  dw far_read16, far_read32, far_write16
  dw rep_stosb, rep_stosw, rep_movsb, rep_movsw
  dw dos_calls, bios_mode, args_retf6, args_retf2, leave_registers, wrap
  dw runaway, straight, rep_ram
  dw bad_ud2, bad_opcode, bad_int3, bad_int13, bad_hlt, bad_protected, bad_divide
  dw bad_fetch_window, bad_far_read, bad_out32, exit_program
table_end:

; Port writes and reads: index/data pairs of 8 bits, 16-bit index-and-data writes, and reads of
; both halves with a 16-bit IN.
ports:
  mov dx, 3CEh
  mov al, 05h
  out dx, al
  inc dx
  mov al, 02h
  out dx, al
  dec dx
  mov ax, 0F008h
  out dx, ax
  mov ax, 0105h
  out dx, ax
  mov al, 08h
  out dx, al
  inc dx
  in al, dx
  mov [0], al
  dec dx
  in ax, dx
  mov [2], ax
  mov dx, 3C4h
  mov ax, 0302h
  out dx, ax
  retf

; Window reads of 1, 2 and 4 bytes at the offset given; the value read goes to [0].
read8:
  call window_offset
  mov al, [es:bx]
  mov [0], al
  jmp window_done
read16:
  call window_offset
  mov ax, [es:bx]
  mov [0], ax
  jmp window_done
read32:
  call window_offset
  mov eax, [es:bx]
  mov [0], eax
  jmp window_done
; Window writes: arguments offset, value high word, value low word.
write8:
  call window_offset
  mov al, [bp+6]
  mov [es:bx], al
  jmp window_done
write16:
  call window_offset
  mov ax, [bp+6]
  mov [es:bx], ax
  jmp window_done
write32:
  call window_offset
  mov eax, [bp+6]
  mov [es:bx], eax
  jmp window_done
; A read-modify-write of a word: the two bytes are read, then the two written.
xor16:
  call window_offset
  mov ax, [bp+6]
  xor [es:bx], ax
  jmp window_done

; The same at any segment: arguments segment, offset, value.
far_read16:
  call far_offset
  mov ax, [es:bx]
  mov [0], ax
  jmp window_done
far_read32:
  call far_offset
  mov eax, [es:bx]
  mov [0], eax
  jmp window_done
far_write16:
  call far_offset
  mov ax, [bp+6]
  mov [es:bx], ax
  jmp window_done

far_offset:
  pop cx
  push bp
  mov bp, sp
  push es
  mov es, [bp+10]
  mov bx, [bp+8]
  jmp cx

; Sets up a frame, ES = the window and BX = the first argument (the offset, pushed first,
; which lies at [bp+10]).
window_offset:
  pop cx
  push bp
  mov bp, sp
  push es
  mov ax, WINDOW
  mov es, ax
  mov bx, [bp+10]
  jmp cx
window_done:
  pop es
  pop bp
  retf 6

; REP STOSB / STOSW over the window: arguments offset, count, value.
rep_stosb:
  call rep_frame
  mov al, [bp+6]
  rep stosb
  jmp rep_done
rep_stosw:
  call rep_frame
  mov ax, [bp+6]
  rep stosw
  jmp rep_done
; REP MOVSB / MOVSW from window to window: arguments from, to, count.
rep_movsb:
  call rep_frame
  mov si, [bp+10]
  mov di, [bp+8]
  mov cx, [bp+6]
  rep movsb
  jmp rep_done
rep_movsw:
  call rep_frame
  mov si, [bp+10]
  mov di, [bp+8]
  mov cx, [bp+6]
  rep movsw
  jmp rep_done

; Frame for the string routines: DS = ES = the window, DI = first argument, CX = second.
rep_frame:
  pop dx
  push bp
  mov bp, sp
  push ds
  push es
  push si
  push di
  mov ax, WINDOW
  mov ds, ax
  mov es, ax
  mov di, [bp+10]
  mov cx, [bp+8]
  cld
  jmp dx
rep_done:
  pop di
  pop si
  pop es
  pop ds
  pop bp
  retf 6

; DOS: allocate 16 paragraphs, ask for too much, free the block, free a block that is none,
; print.
; Each result: AX, then the flags; the refused allocation also stores BX.
dos_calls:
  push es
  mov ah, 48h
  mov bx, 10h
  int 21h
  mov [0], ax
  pushf
  pop word [2]
  mov ah, 48h
  mov bx, 0FFFFh
  int 21h
  mov [4], ax
  pushf
  pop word [6]
  mov [8], bx
  mov es, [0]
  mov ah, 49h
  int 21h
  pushf
  pop word [10]
  mov ax, 1234h
  mov es, ax
  mov ah, 49h
  int 21h
  mov [12], ax
  pushf
  pop word [14]
  push ds
  push cs
  pop ds
  mov dx, message
  mov ah, 09h
  int 21h
  pop ds
  pop es
  retf
message:
  db "hello from the guest", 13, 10, "$"

; BIOS: set mode 5Dh, then read the mode back into [0] (AX) and [2] (BX).
bios_mode:
  mov ax, 005Dh
  int 10h
  mov bx, 1234h
  mov ah, 0Fh
  int 10h
  mov [0], ax
  mov [2], bx
  retf

; Far-pascal arguments a, b, c: AX = a, DX = c; removes all three, or only one.
args_retf6:
  push bp
  mov bp, sp
  mov ax, [bp+10]
  mov dx, [bp+6]
  pop bp
  retf 6
args_retf2:
  push bp
  mov bp, sp
  mov ax, [bp+10]
  mov dx, [bp+6]
  pop bp
  retf 2

; Returns with DS, ES changed, the carry set and the direction flag set.
leave_registers:
  mov ax, 1111h
  mov ds, ax
  mov ax, 2222h
  mov es, ax
  mov ax, 0ABCDh
  mov dx, 4321h
  std
  stc
  retf

; The 1 MB wrap: FFFF:0010 is linear 0, and a word at FFFF:000F spans FFFFFh and 0.
wrap:
  push es
  mov ax, 0FFFFh
  mov es, ax
  mov byte [es:10h], 5Ah
  mov al, [es:20h]
  mov [0], al
  mov word [es:0Fh], 0BBAAh
  mov ax, [es:0Fh]
  mov [2], ax
  pop es
  retf

runaway:
  jmp runaway

; Seven instructions, the RETF included.
straight:
  mov ax, 1
  add ax, ax
  mov bx, ax
  inc bx
  xor cx, cx
  nop
  retf

; REP STOSB of five bytes into the data segment.
rep_ram:
  mov cx, 5
  mov di, 100h
  mov al, 77h
  cld
  rep stosb
  retf

bad_ud2:
  ud2
bad_opcode:
  db 0FFh, 0FFh
bad_int3:
  int3
bad_int13:
  int 13h
  retf
bad_hlt:
  hlt
  retf
bad_protected:
  mov eax, cr0
  or al, 1
  mov cr0, eax
  retf
bad_divide:
  xor bl, bl
  div bl
  retf
bad_fetch_window:
  jmp WINDOW:0
bad_far_read:
  mov ebx, 12345678h
  mov al, [ebx]
  retf
bad_out32:
  mov dx, 3CEh
  out dx, eax
  retf
; A program's end: print, then exit with return code 3.
exit_program:
  push cs
  pop ds
  mov dx, message
  mov ah, 09h
  int 21h
  mov ax, 4C03h
  int 21h
  retf
