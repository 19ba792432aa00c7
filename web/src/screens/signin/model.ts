// The sign-in screen's behaviour: its state, the four start-up activities
// with their timers, the field edits and the submit. Rendering lives in
// SignIn.tsx; this file knows nothing of the DOM.
import type { Invoke } from "../../shell/bridge";
import { errorValue, toErrorValue } from "../../errors";
import {
  type ShellInfo,
  type SignInState,
  type UpdateState,
  PROXY_AUTH_CODE,
  REACH_CODES,
  SAVED_REFUSAL_CODES,
  derive,
  initialState,
  isSavedMode,
  passwordFromMaskEdit,
} from "./state";

export const UPDATE_POLL_MS = 700;
export const SERVER_PROBE_MS = 10_000;

function readUpdate(value: unknown): UpdateState {
  const v = (value ?? {}) as Partial<Record<keyof UpdateState, unknown>>;
  return {
    phase: typeof v.phase === "string" ? v.phase : "",
    version: typeof v.version === "string" ? v.version : null,
    percent: typeof v.percent === "number" ? v.percent : null,
  };
}

function readInfo(value: unknown): ShellInfo {
  const v = (value ?? {}) as Partial<Record<keyof ShellInfo, unknown>>;
  return {
    deviceName: typeof v.deviceName === "string" ? v.deviceName : "",
    version: typeof v.version === "string" ? v.version : "",
  };
}

export class SignInModel {
  #state: SignInState = initialState;
  #listeners = new Set<(state: SignInState) => void>();
  #alive = false;
  #updateTimer: ReturnType<typeof setInterval> | undefined;
  #probeTimer: ReturnType<typeof setInterval> | undefined;
  /** Bumped whenever the probe loop is torn down, so that its late answers are dropped. */
  #probeRun = 0;
  /** Whether each loop should be running: the update poll until "none" or a rejection, the probe until a rejection. */
  #polling = false;
  #probing = false;
  /** While the window is not shown, neither loop asks anything; they start again when it is. */
  #hidden = false;

  constructor(private readonly invoke: Invoke) {}

  get state(): SignInState {
    return this.#state;
  }

  subscribe(listener: (state: SignInState) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #set(patch: Partial<SignInState>): void {
    this.#state = { ...this.#state, ...patch };
    for (const listener of this.#listeners) listener(this.#state);
  }

  /** Starts the four activities; answers that arrive after `stop` are dropped. */
  start(): void {
    if (this.#alive) return;
    this.#alive = true;
    this.#startUpdatePoll();
    this.#loadSavedLogin();
    this.#loadInfo();
    this.#probing = true;
    if (!this.#hidden) this.#startProbeLoop();
  }

  stop(): void {
    this.#alive = false;
    this.#endUpdatePoll();
    this.#stopProbeLoop();
    this.#probing = false;
  }

  /**
   * The window stopped or started being shown (minimised, hidden). While it
   * is not shown the update poll and the server probe ask nothing: the shell
   * updates itself without the page, and nobody can see or use the form.
   * When it is shown again each loop that was running asks at once and then
   * keeps its period, so the form's lock and the server's state are fresh
   * before anyone can type.
   */
  setHidden(hidden: boolean): void {
    if (hidden === this.#hidden) return;
    this.#hidden = hidden;
    if (!this.#alive) return;
    if (hidden) {
      clearInterval(this.#updateTimer);
      this.#stopProbeLoop();
      return;
    }
    if (this.#polling) this.#runUpdatePoll();
    if (this.#probing) this.#startProbeLoop();
  }

  #startUpdatePoll(): void {
    this.#polling = true;
    if (!this.#hidden) this.#runUpdatePoll();
  }

  #endUpdatePoll(): void {
    this.#polling = false;
    clearInterval(this.#updateTimer);
  }

  #runUpdatePoll(): void {
    const poll = () => {
      this.invoke("shell_update_state").then(
        (result) => {
          if (!this.#alive) return;
          const update = readUpdate(result);
          if (update.phase === "none") this.#endUpdatePoll();
          this.#set({ update });
        },
        () => this.#endUpdatePoll(),
      );
    };
    clearInterval(this.#updateTimer);
    this.#updateTimer = setInterval(poll, UPDATE_POLL_MS);
    poll();
  }

  #loadSavedLogin(): void {
    this.invoke("shell_saved_login").then(
      (result) => {
        if (!this.#alive || typeof result !== "string" || result === "") return;
        this.#set({
          savedUser: result,
          username: this.#state.username === "" ? result : this.#state.username,
          remember: true,
        });
      },
      () => {},
    );
  }

  #loadInfo(): void {
    this.invoke("shell_info").then(
      (result) => {
        if (this.#alive) this.#set({ info: readInfo(result) });
      },
      () => {
        if (this.#alive) this.#set({ info: null });
      },
    );
  }

  #startProbeLoop(): void {
    const run = ++this.#probeRun;
    const probe = () => {
      this.invoke("shell_server_status").then(
        (online) => {
          if (!this.#alive || run !== this.#probeRun) return;
          if (online === true) {
            const error = REACH_CODES.has(this.#state.error?.code ?? "") ? null : this.#state.error;
            this.#set({ serverStatus: "online", error });
          } else {
            this.#set({ serverStatus: "offline" });
          }
        },
        (rejection) => {
          if (!this.#alive || run !== this.#probeRun) return;
          // The way out is a proxy that refuses the shell: said as such, and probed on.
          const error = toErrorValue(rejection);
          if (error.code === PROXY_AUTH_CODE) {
            this.#set({ serverStatus: "offline", error });
            return;
          }
          this.#stopProbeLoop();
          this.#probing = false;
          this.#set({ serverStatus: "unknown" });
        },
      );
    };
    this.#probeTimer = setInterval(probe, SERVER_PROBE_MS);
    probe();
  }

  #stopProbeLoop(): void {
    clearInterval(this.#probeTimer);
    this.#probeTimer = undefined;
    this.#probeRun++;
  }

  /** The retry button: bumps retryCount, which restarts the probe loop. */
  retry(): void {
    // A sign-in in flight decides the server's state itself.
    if (this.#state.submitting) return;
    this.#set({ retryCount: this.#state.retryCount + 1 });
    if (!this.#alive) return;
    this.#stopProbeLoop();
    this.#probing = true;
    if (!this.#hidden) this.#startProbeLoop();
  }

  #clearFieldError(): Partial<SignInState> {
    return derive(this.#state).fieldError ? { error: null } : {};
  }

  setUsername(username: string): void {
    this.#set({ ...this.#clearFieldError(), username });
  }

  /** An edit of the password field, whose new content is `value`. */
  editPassword(value: string): void {
    const patch = this.#clearFieldError();
    if (isSavedMode(this.#state)) {
      this.#set({ ...patch, passwordTouched: true, password: passwordFromMaskEdit(value) });
    } else {
      this.#set({ ...patch, password: value });
    }
  }

  setCapsLock(capsLock: boolean): void {
    if (capsLock !== this.#state.capsLock) this.#set({ capsLock });
  }

  setRemember(remember: boolean): void {
    this.#set({ remember });
  }

  toggleForgot(): void {
    this.#set({ forgotOpen: !this.#state.forgotOpen });
  }

  toggleShowPassword(): void {
    this.#set({ showPassword: !this.#state.showPassword });
  }

  /** Submits the form; resolves when the attempt has ended (or at once when it cannot start). */
  async submit(): Promise<void> {
    const state = this.#state;
    const { canSubmit, savedMode } = derive(state);
    if (!canSubmit) return;
    this.#set({ submitting: true, error: null, forgotOpen: false });
    try {
      if (savedMode) {
        await this.invoke("shell_login_saved", { keep: state.remember });
      } else {
        await this.invoke("shell_login", {
          username: state.username.trim(),
          password: state.password,
          remember: state.remember,
        });
      }
      // Success: the shell replaces the page; the screen stays busy until then.
    } catch (rejection) {
      if (!this.#alive) return;
      let error = toErrorValue(rejection);
      const patch: Partial<SignInState> = {};
      if (savedMode && SAVED_REFUSAL_CODES.has(error.code)) {
        patch.savedUser = null;
        error = errorValue("auth.saved_invalid");
      }
      if (REACH_CODES.has(error.code)) patch.serverStatus = "offline";
      this.#set({ ...patch, error, submitting: false });
    }
  }
}
